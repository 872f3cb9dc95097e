// The JACK client: opening, callbacks, the graph's devices and connections.
#include "jack_session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tonalyx::audio {

namespace {

constexpr char ClientName[] = "tonalyx";

// libjack reports failures on stderr by default ("Cannot connect to server
// socket" on every look for a server that is not running); the session says
// in its own words what went wrong instead.
void Quiet(const char*) {}

QString ServerName() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? QString::fromLocal8Bit(name) : QStringLiteral("default");
}

QString PortShortName(int slot, int channel, bool playback) {
    if (playback) return QStringLiteral("playback_%1").arg(channel + 1);
    return slot == 0 ? QStringLiteral("capture_%1").arg(channel + 1)
                     : QStringLiteral("capture%1_%2").arg(slot + 1).arg(channel + 1);
}

QString RangeText(jack_port_t* port, jack_latency_callback_mode_t mode) {
    jack_latency_range_t range{0, 0};
    jack_port_get_latency_range(port, mode, &range);
    return range.min == range.max ? QStringLiteral("%1").arg(range.min)
                                  : QStringLiteral("%1..%2").arg(range.min).arg(range.max);
}

}  // namespace

JackSession& JackSession::Instance() {
    static JackSession session;
    return session;
}

JackSession::JackSession()
    : clockStartNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count()) {}

JackSession::~JackSession() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

int JackSession::Process(jack_nframes_t frames, void* self) {
    auto* s = static_cast<JackSession*>(self);
    // Ports not registered (channels no stream has asked for) are nullptr.
    auto buffer = [frames](const std::atomic<jack_port_t*>& port) {
        jack_port_t* p = port.load(std::memory_order_acquire);
        return p ? static_cast<float*>(jack_port_get_buffer(p, frames)) : nullptr;
    };
    float* out[JackMaxChannels];
    const float* in[JackCaptureSlots][JackMaxChannels];
    for (int c = 0; c < JackMaxChannels; ++c) {
        out[c] = buffer(s->out_[c]);
        for (int slot = 0; slot < JackCaptureSlots; ++slot) in[slot][c] = buffer(s->in_[slot][c]);
    }
    RunJackCycle(s->cycle_, in, out, frames);
    return 0;
}

int JackSession::XrunCallback(void* self) {
    static_cast<JackSession*>(self)->cycle_.xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackSession::Shutdown(jack_status_t, const char*, void* self) {
    static_cast<JackSession*>(self)->gone_.store(true, std::memory_order_release);
}

bool JackSession::OpenLocked(QString* why) {
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    client_ = jack_client_open(ClientName, JackNoStartServer, &status);
    if (!client_) {
        lastFailure_ =
            (status & JackServerFailed) || (status & JackFailure)
                ? QStringLiteral("no JACK server named '%1' is running").arg(ServerName())
                : QStringLiteral("the JACK server '%1' refused the client (status 0x%2)")
                      .arg(ServerName())
                      .arg(static_cast<unsigned>(status), 0, 16);
        if (why) *why = lastFailure_;
        return false;
    }
    // The stereo ports from the start, as the live panels use them; more
    // when a stream asks for more channels.
    bool ok = RegisterPortsLocked(-1, 2);
    for (int slot = 0; slot < JackCaptureSlots; ++slot) ok = RegisterPortsLocked(slot, 2) && ok;
    ok = ok && jack_set_process_callback(client_, Process, this) == 0 &&
         jack_set_xrun_callback(client_, XrunCallback, this) == 0;
    jack_on_info_shutdown(client_, Shutdown, this);
    rate_.store(jack_get_sample_rate(client_), std::memory_order_relaxed);
    gone_.store(false, std::memory_order_release);
    if (!ok || jack_activate(client_) != 0) {
        lastFailure_ = QStringLiteral("the JACK server '%1' did not take the program's ports")
                           .arg(ServerName());
        if (why) *why = lastFailure_;
        CloseLocked();
        return false;
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
    lastFailure_.clear();
    return true;
}

bool JackSession::RegisterPortsLocked(int slot, int channels) {
    if (!client_) return false;
    const bool playback = slot < 0;
    std::atomic<jack_port_t*>* ports = playback ? out_ : in_[slot];
    for (int c = 0; c < std::min(channels, JackMaxChannels); ++c) {
        if (ports[c].load(std::memory_order_relaxed)) continue;
        jack_port_t* port = jack_port_register(
            client_, PortShortName(std::max(slot, 0), c, playback).toUtf8().constData(),
            JACK_DEFAULT_AUDIO_TYPE, playback ? JackPortIsOutput : JackPortIsInput, 0);
        if (!port) return false;
        // Registered before the cycle can see it.
        ports[c].store(port, std::memory_order_release);
    }
    return true;
}

void JackSession::CloseLocked() {
    if (!client_) return;
    jack_client_close(client_);
    client_ = nullptr;
    for (int c = 0; c < JackMaxChannels; ++c) {
        out_[c].store(nullptr, std::memory_order_relaxed);
        for (auto& slot : in_) slot[c].store(nullptr, std::memory_order_relaxed);
    }
}

bool JackSession::Connect(QString* why) {
    std::lock_guard lock(mutex_);
    if (client_ && !gone_.load(std::memory_order_acquire)) return true;
    // The server went away: this client is dead; a new one on the server
    // that came back (or none, and the reason).
    CloseLocked();
    return OpenLocked(why);
}

QString JackSession::AbsentReason() {
    QString why;
    return Connect(&why) ? QString() : why;
}

bool JackSession::Lost(uint64_t generation) const {
    return gone_.load(std::memory_order_acquire) ||
           generation_.load(std::memory_order_acquire) != generation;
}

std::vector<JackDevice> JackSession::Devices(bool playback) {
    std::vector<JackDevice> devices;
    if (!Connect()) return devices;
    std::lock_guard lock(mutex_);
    const QString own = QString::fromUtf8(jack_get_client_name(client_)) + QLatin1Char(':');
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        playback ? JackPortIsInput : JackPortIsOutput);
    for (const char** p = ports; p && *p; ++p) {
        const QString port = QString::fromUtf8(*p);
        if (port.startsWith(own)) continue;
        const QString client = port.section(QLatin1Char(':'), 0, 0);
        auto found = std::find_if(devices.begin(), devices.end(),
                                  [&](const JackDevice& d) { return d.client == client; });
        if (found == devices.end()) {
            devices.push_back({client, {}});
            found = devices.end() - 1;
        }
        found->ports << port;
    }
    if (ports) jack_free(ports);
    return devices;
}

bool JackSession::ConnectPlayback(const JackDevice& device, int channels) {
    std::lock_guard lock(mutex_);
    if (!client_ || device.ports.isEmpty() || !RegisterPortsLocked(-1, channels)) return false;
    bool ok = true;
    for (int c = 0; c < JackMaxChannels; ++c) {
        jack_port_t* port = out_[c].load(std::memory_order_relaxed);
        if (!port) continue;
        jack_port_disconnect(client_, port);
        if (c < channels && c < device.ports.size())
            ok = ok && jack_connect(client_, jack_port_name(port),
                                    device.ports[c].toUtf8().constData()) == 0;
    }
    return ok;
}

bool JackSession::ConnectCapture(int slot, const JackDevice& device, int channels) {
    std::lock_guard lock(mutex_);
    if (!client_ || device.ports.isEmpty() || !RegisterPortsLocked(slot, channels)) return false;
    bool ok = true;
    for (int c = 0; c < JackMaxChannels; ++c) {
        jack_port_t* port = in_[slot][c].load(std::memory_order_relaxed);
        if (!port) continue;
        jack_port_disconnect(client_, port);
        if (c >= channels) continue;
        const QString& source = device.ports[std::min<qsizetype>(c, device.ports.size() - 1)];
        ok = ok && jack_connect(client_, source.toUtf8().constData(), jack_port_name(port)) == 0;
    }
    return ok;
}

void JackSession::DisconnectPlayback() {
    std::lock_guard lock(mutex_);
    if (!client_ || gone_.load()) return;
    for (const auto& port : out_)
        if (jack_port_t* p = port.load(std::memory_order_relaxed)) jack_port_disconnect(client_, p);
}

void JackSession::DisconnectCapture(int slot) {
    std::lock_guard lock(mutex_);
    if (!client_ || gone_.load()) return;
    for (const auto& port : in_[slot])
        if (jack_port_t* p = port.load(std::memory_order_relaxed)) jack_port_disconnect(client_, p);
}

QString JackSession::PlaybackLatencyText() {
    std::lock_guard lock(mutex_);
    if (!client_) return {};
    return QStringLiteral("JACK playback port latency %1 frames")
        .arg(RangeText(out_[0].load(std::memory_order_relaxed), JackPlaybackLatency));
}

QString JackSession::CaptureLatencyText(int slot) {
    std::lock_guard lock(mutex_);
    if (!client_) return {};
    return QStringLiteral("JACK capture port latency %1 frames")
        .arg(RangeText(in_[slot][0].load(std::memory_order_relaxed), JackCaptureLatency));
}

void JackSession::WaitTwoCycles() {
    const uint64_t start = cycle_.cycles.load(std::memory_order_acquire);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (cycle_.cycles.load(std::memory_order_acquire) < start + 2 &&
           !gone_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace tonalyx::audio
