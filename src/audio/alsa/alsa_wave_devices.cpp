// Device lists and opening streams on ALSA PCMs.
#include "alsa_wave_devices.h"

#include "alsa_open_text.h"
#include "alsa_pcm_io.h"
#include "alsa_streams.h"
#include "alsa_thread_priority.h"

#include <algorithm>

namespace tonalyx::audio {

namespace {

// The live panels' buffers (as on the sound server).
constexpr int LivePlaybackMs = 200;
constexpr int LiveCaptureMs = 200;

const QString Prefix = QStringLiteral("ALSA: ");
const QString NullPcm = QStringLiteral("null");

}  // namespace

AlsaWaveDevices& AlsaDevices() {
    static AlsaWaveDevices devices;
    return devices;
}

QString AlsaAbsentReason() {
    if (AlsaDevices().AnyUsable()) return {};
    return QStringLiteral(
        "no ALSA PCM but 'null' opens (no sound card, and no PCM of the configuration answers)");
}

QString AlsaSystemNote() { return AlsaRealtimeText(ProbeRealtime()); }

DeviceCaps AlsaWaveDevices::CapsOf(bool playback, int device) {
    const std::vector<AlsaDevice>& list = List(playback);
    if (device < 0 || device >= static_cast<int>(list.size())) return {};
    const AlsaDevice& d = list[static_cast<size_t>(device)];
    QString name = Prefix + d.hint.name;
    if (!d.hint.description.isEmpty()) name += QLatin1Char(' ') + d.hint.description;
    if (!d.present) return {name + QStringLiteral(" (absent)"), 0};
    if (d.caps.openError == -EBUSY) return {name + QStringLiteral(" (busy)"), 0};
    return {name, d.caps.stereo16Formats};
}

QString AlsaWaveDevices::PcmName(bool playback, int device) {
    const std::vector<AlsaDevice>& list = List(playback);
    if (device < 0 || device >= static_cast<int>(list.size())) return {};
    return list[static_cast<size_t>(device)].hint.name;
}

bool AlsaWaveDevices::AnyUsable() {
    for (const bool playback : {true, false})
        for (const AlsaDevice& d : List(playback))
            if (d.present && d.hint.name != NullPcm) return true;
    return false;
}

int AlsaWaveDevices::InputDeviceCount() { return static_cast<int>(List(false).size()); }

int AlsaWaveDevices::OutputDeviceCount() { return static_cast<int>(List(true).size()); }

QStringList AlsaWaveDevices::InputDeviceIds() {
    QStringList ids;
    for (const AlsaDevice& d : List(false)) ids << d.hint.name;
    return ids;
}

QStringList AlsaWaveDevices::OutputDeviceIds() {
    QStringList ids;
    for (const AlsaDevice& d : List(true)) ids << d.hint.name;
    return ids;
}

DeviceCaps AlsaWaveDevices::InputDeviceCaps(int device) { return CapsOf(false, device); }

DeviceCaps AlsaWaveDevices::OutputDeviceCaps(int device) { return CapsOf(true, device); }

int AlsaWaveDevices::DefaultInputDevice() {
    const int found = static_cast<int>(InputDeviceIds().indexOf(QStringLiteral("default")));
    return found >= 0 ? found : WaveDeviceLayer::DefaultInputDevice();
}

int AlsaWaveDevices::DefaultOutputDevice() {
    const int found = static_cast<int>(OutputDeviceIds().indexOf(QStringLiteral("default")));
    return found >= 0 ? found : WaveDeviceLayer::DefaultOutputDevice();
}

DeviceFormat AlsaWaveDevices::InputDeviceFormat(int device) {
    const std::vector<AlsaDevice>& list = List(false);
    if (device < 0 || device >= static_cast<int>(list.size())) return {};
    const AlsaPcmCaps& caps = list[static_cast<size_t>(device)].caps;
    // A PCM with one rate, one channel count and one format runs at that;
    // one that takes more converts, or the card runs at what it is asked.
    if (caps.openError != 0 || caps.rateMin != caps.rateMax || caps.formats.size() != 1) return {};
    return {caps.rateMin, static_cast<uint16_t>(caps.channelsMax), caps.formats.front(), false};
}

DeviceFormat AlsaWaveDevices::OutputDeviceFormat(int device) {
    const std::vector<AlsaDevice>& list = List(true);
    if (device < 0 || device >= static_cast<int>(list.size())) return {};
    const AlsaPcmCaps& caps = list[static_cast<size_t>(device)].caps;
    if (caps.openError != 0 || caps.rateMin != caps.rateMax || caps.formats.size() != 1) return {};
    return {caps.rateMin, static_cast<uint16_t>(caps.channelsMax), caps.formats.front(), false};
}

QString AlsaWaveDevices::DeviceDetail(bool playback, int device) {
    const std::vector<AlsaDevice>& list = List(playback);
    if (device < 0 || device >= static_cast<int>(list.size())) return {};
    const AlsaPcmCaps& caps = list[static_cast<size_t>(device)].caps;
    if (caps.openError != 0)
        return QStringLiteral("not opened: ") + AlsaOpenErrorText(caps.openError);
    return QStringLiteral("takes ") + AlsaCapsText(caps);
}

int AlsaWaveDevices::OpenInput(int device, const WaveFormat& format,
                               std::unique_ptr<WaveStream>* stream) {
    return Open(false, device, format, LiveCaptureMs, stream);
}

int AlsaWaveDevices::OpenOutput(int device, const WaveFormat& format,
                                std::unique_ptr<WaveStream>* stream) {
    if (device == DefaultWaveDevice) device = DefaultOutputDevice();
    return Open(true, device, format, LivePlaybackMs, stream);
}

int AlsaWaveDevices::OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                                       std::unique_ptr<WaveStream>* stream) {
    return Open(false, device, format, bufferMs, stream);
}

int AlsaWaveDevices::OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                                        std::unique_ptr<WaveStream>* stream) {
    return Open(true, device, format, bufferMs, stream);
}

QString AlsaWaveDevices::OpenErrorText(int code) {
    return lastFailure_.isEmpty() ? WaveErrorText(code) : lastFailure_;
}

void AlsaWaveDevices::ChooseStreamSizes(double periodMs, double bufferMs) {
    chosenPeriodMs_ = periodMs;
    chosenBufferMs_ = bufferMs;
}

AlsaStreamSizes AlsaWaveDevices::SizesFor(uint32_t rate, int bufferMs) const {
    return chosenBufferMs_ > 0.0 ? AlsaChosenSizes(rate, chosenPeriodMs_, chosenBufferMs_)
                                 : AlsaSizesFor(rate, bufferMs);
}

int AlsaWaveDevices::Open(bool playback, int device, const WaveFormat& format, int bufferMs,
                          std::unique_ptr<WaveStream>* stream) {
    lastFailure_.clear();
    const std::vector<AlsaDevice>& list = List(playback);
    if (device < 0 || device >= static_cast<int>(list.size()) ||
        !list[static_cast<size_t>(device)].present)
        return WaveErrorBadDevice;
    const QString pcm = list[static_cast<size_t>(device)].hint.name;
    std::unique_ptr<AlsaPcmIo> io;
    const int code =
        AlsaPcmIo::Open(pcm, playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, format,
                        SizesFor(format.samplesPerSec, bufferMs), &io, &lastFailure_);
    if (code != WaveOk) return code;
    if (playback) {
        auto opened = std::make_unique<AlsaPlaybackStream>(std::move(io), pcm);
        playbackPcm_ = pcm;
        playbackIo_ = &opened->Io();
        playbackAlive_ = opened->AliveToken();
        devices_.HeldOpen(pcm, true, opened->AliveToken());
        *stream = std::move(opened);
        return WaveOk;
    }
    // A capture on the PCM whose playback is open and not started yet starts
    // with it: both count from the same moment.
    bool linked = false;
    if (pcm == playbackPcm_ && !playbackAlive_.expired() &&
        snd_pcm_state(playbackIo_->Pcm()) == SND_PCM_STATE_PREPARED)
        linked = snd_pcm_link(playbackIo_->Pcm(), io->Pcm()) == 0;
    auto opened = std::make_unique<AlsaRecordingStream>(std::move(io), pcm, linked);
    devices_.HeldOpen(pcm, false, opened->AliveToken());
    *stream = std::move(opened);
    return WaveOk;
}

}  // namespace tonalyx::audio
