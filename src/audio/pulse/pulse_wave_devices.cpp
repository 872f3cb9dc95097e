// Device lists, device formats and opening streams on the sound server.
#include "pulse_wave_devices.h"

#include "pulse_format.h"
#include "pulse_playback_stream.h"
#include "pulse_recording_stream.h"
#include "pulse_server.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tonalyx::audio {

namespace {

// Buffers of the live streams (the panels). Playback: 200 ms queued in the
// server, both generator blocks, so a late pump tick does not leave it dry;
// asked for more every 50 ms. Recording: the server sends a piece every
// 40 ms, handed on at the next pump tick; with the 100 ms blocks and the
// 100 ms display refresh, that keeps the panels' delay, and wakes this
// process half as often as 20 ms pieces (PipeWire sends each piece as asked).
constexpr int LivePlaybackMs = 200;
constexpr int LiveCaptureMs = 40;
constexpr uint32_t FullVolumeBothChannels = 0xFFFFFFFFu;

// The last volume set on each playback device (by the server's name), kept
// across close and reopen as a mixer keeps it: a new stream would start at
// full volume.
std::mutex KeptVolumesMutex;
QHash<QByteArray, uint32_t>& KeptVolumes() {
    static QHash<QByteArray, uint32_t> volumes;
    return volumes;
}

// A device list with the server's default moved to the front.
std::vector<PulseDevice> DefaultFirst(std::vector<PulseDevice> devices, const QByteArray& name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const PulseDevice& d) { return d.name == name; });
    if (found != devices.end()) std::rotate(devices.begin(), found, found + 1);
    return devices;
}

std::vector<PulseDevice> Inputs() {
    PulseServer& server = PulseServer::Instance();
    return DefaultFirst(server.Sources(), server.DefaultSource());
}

std::vector<PulseDevice> Outputs() {
    PulseServer& server = PulseServer::Instance();
    return DefaultFirst(server.Sinks(), server.DefaultSink());
}

bool Valid(const std::vector<PulseDevice>& devices, int device) {
    return device >= 0 && static_cast<size_t>(device) < devices.size();
}

QStringList IdsOf(const std::vector<PulseDevice>& devices) {
    QStringList ids;
    for (const PulseDevice& d : devices) ids << QString::fromUtf8(d.name);
    return ids;
}

// The server takes the live format at every rate on every device
// (converting where the device runs another).
DeviceCaps CapsOf(const std::vector<PulseDevice>& devices, int device) {
    if (!Valid(devices, device)) return {};
    return {devices[static_cast<size_t>(device)].description, FormatStereo16AtEveryRate};
}

DeviceFormat FormatOf(const std::vector<PulseDevice>& devices, int device) {
    if (!Valid(devices, device)) return {};
    const PulseDevice& d = devices[static_cast<size_t>(device)];
    return {d.sampleSpec.rate, d.sampleSpec.channels,
            QString::fromLatin1(pa_sample_format_to_string(d.sampleSpec.format)), d.monitor};
}

int IndexOf(const std::vector<PulseDevice>& devices, const QByteArray& name) {
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name) return static_cast<int>(i);
    return -1;
}

template <typename Stream>
int OpenStream(const QByteArray& device, const WaveFormat& format, int bufferMs, bool measuring,
               std::unique_ptr<WaveStream>* stream) {
    pa_sample_spec sampleSpec;
    if (!SampleSpecOf(format, &sampleSpec)) return WaveErrorBadFormat;
    constexpr bool playback = std::is_same_v<Stream, PulsePlaybackStream>;
    const pa_buffer_attr attr = playback ? PlaybackAttr(sampleSpec, bufferMs, measuring)
                                         : RecordingAttr(sampleSpec, bufferMs, measuring);
    uint32_t volume = FullVolumeBothChannels;
    if (playback) {
        std::lock_guard lock(KeptVolumesMutex);
        volume = KeptVolumes().value(device, FullVolumeBothChannels);
    }
    auto opened = std::make_unique<Stream>(PulseServer::Instance(), device, format, sampleSpec,
                                           attr, measuring);
    if (const int result = opened->Open(volume); result != WaveOk) return result;
    *stream = std::move(opened);
    return WaveOk;
}

}  // namespace

void KeepPlaybackVolume(const QByteArray& device, uint32_t leftAndRight) {
    std::lock_guard lock(KeptVolumesMutex);
    KeptVolumes().insert(device, leftAndRight);
}

PulseWaveDevices& PulseDevices() {
    static PulseWaveDevices devices;
    return devices;
}

int PulseWaveDevices::InputDeviceCount() {
    return static_cast<int>(PulseServer::Instance().Sources().size());
}

int PulseWaveDevices::OutputDeviceCount() {
    return static_cast<int>(PulseServer::Instance().Sinks().size());
}

QStringList PulseWaveDevices::InputDeviceIds() { return IdsOf(Inputs()); }

QStringList PulseWaveDevices::OutputDeviceIds() { return IdsOf(Outputs()); }

DeviceCaps PulseWaveDevices::InputDeviceCaps(int device) { return CapsOf(Inputs(), device); }

DeviceCaps PulseWaveDevices::OutputDeviceCaps(int device) { return CapsOf(Outputs(), device); }

int PulseWaveDevices::DefaultInputDevice() {
    return IndexOf(Inputs(), PulseServer::Instance().DefaultSource());
}

int PulseWaveDevices::DefaultOutputDevice() {
    return IndexOf(Outputs(), PulseServer::Instance().DefaultSink());
}

DeviceFormat PulseWaveDevices::InputDeviceFormat(int device) { return FormatOf(Inputs(), device); }

DeviceFormat PulseWaveDevices::OutputDeviceFormat(int device) {
    return FormatOf(Outputs(), device);
}

int PulseWaveDevices::OpenInput(int device, const WaveFormat& format,
                                std::unique_ptr<WaveStream>* stream) {
    const std::vector<PulseDevice> devices = Inputs();
    if (!Valid(devices, device)) return WaveErrorBadDevice;
    return OpenStream<PulseRecordingStream>(devices[static_cast<size_t>(device)].name, format,
                                            LiveCaptureMs, false, stream);
}

int PulseWaveDevices::OpenOutput(int device, const WaveFormat& format,
                                 std::unique_ptr<WaveStream>* stream) {
    const QByteArray name = device == DefaultWaveDevice ? PulseServer::Instance().DefaultSink()
                            : Valid(Outputs(), device) ? Outputs()[static_cast<size_t>(device)].name
                                                       : QByteArray();
    if (name.isEmpty()) return WaveErrorBadDevice;
    return OpenStream<PulsePlaybackStream>(name, format, LivePlaybackMs, false, stream);
}

int PulseWaveDevices::OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                                        std::unique_ptr<WaveStream>* stream) {
    const std::vector<PulseDevice> devices = Inputs();
    if (!Valid(devices, device)) return WaveErrorBadDevice;
    return OpenStream<PulseRecordingStream>(devices[static_cast<size_t>(device)].name, format,
                                            bufferMs, true, stream);
}

int PulseWaveDevices::OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                                         std::unique_ptr<WaveStream>* stream) {
    const std::vector<PulseDevice> devices = Outputs();
    if (!Valid(devices, device)) return WaveErrorBadDevice;
    return OpenStream<PulsePlaybackStream>(devices[static_cast<size_t>(device)].name, format,
                                           bufferMs, true, stream);
}

}  // namespace tonalyx::audio
