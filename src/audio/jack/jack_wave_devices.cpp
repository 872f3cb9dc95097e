// Device lists and opening streams on the JACK graph.
#include "jack_wave_devices.h"

#include "jack_session.h"
#include "jack_streams.h"

#include <QSysInfo>

namespace tonalyx::audio {

namespace {

// The live panels' buffers (as on the sound server) and the measuring runs'.
constexpr int LivePlaybackMs = 200;
constexpr int LiveCaptureMs = 200;

const QString Prefix = QStringLiteral("JACK: ");

// The devices of one direction now on the graph, with the client names of
// `seen` kept first, in their order, and new ones appended to it.
struct Listing {
    QStringList names;                // by number
    std::vector<JackDevice> present;  // same numbers; empty ports: absent
};

Listing List(QStringList& seen, bool playback) {
    const std::vector<JackDevice> now = JackSession::Instance().Devices(playback);
    for (const JackDevice& d : now)
        if (!seen.contains(d.client)) seen << d.client;
    Listing listing;
    for (const QString& client : seen) {
        auto found = std::find_if(now.begin(), now.end(),
                                  [&](const JackDevice& d) { return d.client == client; });
        listing.names << client;
        listing.present.push_back(found != now.end() ? *found : JackDevice{client, {}});
    }
    return listing;
}

bool Valid(const Listing& l, int device) { return device >= 0 && device < l.names.size(); }

DeviceCaps CapsOf(const Listing& l, int device) {
    if (!Valid(l, device)) return {};
    const JackDevice& d = l.present[static_cast<size_t>(device)];
    if (d.ports.isEmpty()) return {Prefix + d.client + QStringLiteral(" (absent)"), 0};
    // 16-bit stereo at the server's rate only.
    return {Prefix + d.client, StereoFormatBit(JackSession::Instance().Rate())};
}

// JACK's ports carry native-endian 32-bit float, named as the sound servers
// name their formats, so a run in float compares equal and shows no
// conversion.
QString JackSampleName() {
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringLiteral("float32le")
                                                         : QStringLiteral("float32be");
}

DeviceFormat FormatOf(const Listing& l, int device) {
    if (!Valid(l, device) || l.present[static_cast<size_t>(device)].ports.isEmpty()) return {};
    return {JackSession::Instance().Rate(),
            static_cast<uint16_t>(l.present[static_cast<size_t>(device)].ports.size()),
            JackSampleName(), false};
}

}  // namespace

template <typename Stream>
int JackWaveDevices::Open(bool playback, int device, const WaveFormat& format, int bufferMs,
                          std::unique_ptr<WaveStream>* stream) {
    lastFailure_.clear();
    JackSession& session = JackSession::Instance();
    if (!session.Connect()) return WaveErrorNoDriver;
    const Listing l = List(seen_[playback ? 1 : 0], playback);
    if (!Valid(l, device) || l.present[static_cast<size_t>(device)].ports.isEmpty())
        return WaveErrorBadDevice;
    const JackDevice& chosen = l.present[static_cast<size_t>(device)];
    JackSampleKind kind{};
    if (format.samplesPerSec != session.Rate()) {
        lastFailure_ = QStringLiteral("the JACK server runs at %1 Hz, not at %2 Hz")
                           .arg(session.Rate())
                           .arg(format.samplesPerSec);
        return WaveErrorBadFormat;
    }
    if (!JackSampleKindOf(format, &kind)) return WaveErrorBadFormat;
    // A stereo stream opens on a one-port device (both recorded channels
    // hear the port, the right one plays nowhere), as the live panels need;
    // beyond two, every channel needs a port of its own.
    if (format.channels > 2 && format.channels > chosen.ports.size()) {
        lastFailure_ = QStringLiteral("%1%2 has %3 channels (ports); %4 were asked for")
                           .arg(Prefix, chosen.client)
                           .arg(chosen.ports.size())
                           .arg(format.channels);
        return WaveErrorBadFormat;
    }
    return Stream::Open(session, chosen, kind, format.channels, format.blockAlign, bufferMs,
                        stream);
}

namespace {

// "takes 4 channel(s) (in_1 in_2 in_3 in_4), 44100 Hz (the server's), 32-bit float".
QString DetailOf(const Listing& l, int device) {
    if (!Valid(l, device)) return {};
    const JackDevice& d = l.present[static_cast<size_t>(device)];
    if (d.ports.isEmpty()) return QStringLiteral("not on the graph now");
    QStringList names;
    for (const QString& port : d.ports) names << port.section(QLatin1Char(':'), 1);
    return QStringLiteral("takes %1 channel(s) (%2), %3 Hz (the server's), 32-bit float")
        .arg(d.ports.size())
        .arg(names.join(QLatin1Char(' ')))
        .arg(JackSession::Instance().Rate());
}

}  // namespace

JackWaveDevices& JackDevices() {
    static JackWaveDevices devices;
    return devices;
}

QString JackAbsentReason() { return JackSession::Instance().AbsentReason(); }

int JackWaveDevices::InputDeviceCount() {
    return static_cast<int>(List(seen_[0], false).names.size());
}

int JackWaveDevices::OutputDeviceCount() {
    return static_cast<int>(List(seen_[1], true).names.size());
}

QStringList JackWaveDevices::InputDeviceIds() { return List(seen_[0], false).names; }

QStringList JackWaveDevices::OutputDeviceIds() { return List(seen_[1], true).names; }

DeviceCaps JackWaveDevices::InputDeviceCaps(int device) {
    return CapsOf(List(seen_[0], false), device);
}

DeviceCaps JackWaveDevices::OutputDeviceCaps(int device) {
    return CapsOf(List(seen_[1], true), device);
}

DeviceFormat JackWaveDevices::InputDeviceFormat(int device) {
    return FormatOf(List(seen_[0], false), device);
}

DeviceFormat JackWaveDevices::OutputDeviceFormat(int device) {
    return FormatOf(List(seen_[1], true), device);
}

int JackWaveDevices::OpenInput(int device, const WaveFormat& format,
                               std::unique_ptr<WaveStream>* stream) {
    return OpenInputBuffered(device, format, LiveCaptureMs, stream);
}

int JackWaveDevices::OpenOutput(int device, const WaveFormat& format,
                                std::unique_ptr<WaveStream>* stream) {
    // The default playback device is the graph's first: its hardware, where
    // there is any ("system").
    if (device == DefaultWaveDevice) device = 0;
    return OpenOutputBuffered(device, format, LivePlaybackMs, stream);
}

int JackWaveDevices::OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                                       std::unique_ptr<WaveStream>* stream) {
    return Open<JackRecordingStream>(false, device, format, bufferMs, stream);
}

int JackWaveDevices::OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                                        std::unique_ptr<WaveStream>* stream) {
    return Open<JackPlaybackStream>(true, device, format, bufferMs, stream);
}

uint32_t JackWaveDevices::FixedRate() {
    JackSession& session = JackSession::Instance();
    return session.Connect() ? session.Rate() : 0;
}

QString JackWaveDevices::OpenErrorText(int code) {
    return lastFailure_.isEmpty() ? WaveErrorText(code) : lastFailure_;
}

QString JackWaveDevices::DeviceDetail(bool playback, int device) {
    return DetailOf(List(seen_[playback ? 1 : 0], playback), device);
}

}  // namespace tonalyx::audio
