// The server stream's life, volume and clock (see pulse_stream.h).
#include "pulse_stream.h"

#include "pulse_server.h"
#include "audio/stream_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace tonalyx::audio {

namespace {

constexpr double FullVolume = 65535.0;  // per channel: the server's 100 %
// How long an open waits for the server to set the stream up.
constexpr std::chrono::seconds OpenWait{5};
// How long the server's clock is read, again and again: long enough to see
// several of the pieces in which a device hands its sound over (a null
// sink's monitor: a few tens of ms; a stream's fragments: up to 200 ms).
constexpr std::chrono::milliseconds ClockReadingTime{500};
// At most this many readings (one answer takes a tenth of a millisecond or
// more).
constexpr size_t MaxClockReadings = 20000;
// How many such windows are read at most before giving up.
constexpr int ClockReadingWindows = 3;

// The layer's result for libpulse's reason of a failed stream.
int WaveResultOf(int paError) {
    switch (paError) {
        case PA_ERR_NOENTITY:
            return WaveErrorBadDevice;
        case PA_ERR_NOTSUPPORTED:
        case PA_ERR_INVALID:
            return WaveErrorBadFormat;
        case PA_ERR_BUSY:
            return WaveErrorBusy;
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED:
            return WaveErrorNoDriver;
        default:
            return WaveErrorGeneric;
    }
}

pa_volume_t ServerVolume(uint32_t word) {
    return pa_sw_volume_from_linear(std::min<uint32_t>(word, 65535) / FullVolume);
}

}  // namespace

PulseStream::PulseStream(PulseServer& server, Direction direction, const QByteArray& device,
                         const WaveFormat& format, const pa_sample_spec& sampleSpec,
                         const pa_buffer_attr& attr, bool measuring)
    : server_(server),
      format_(format),
      spec_(sampleSpec),
      frameBytes_(static_cast<uint32_t>(pa_frame_size(&sampleSpec))),
      direction_(direction),
      device_(device),
      attr_(attr),
      measuring_(measuring) {}

PulseStream::~PulseStream() { Close(); }

void PulseStream::Close() {
    PulseLock lock(server_.Mainloop());
    server_.Unregister(this);
    closed_ = true;
    ForgetStream();
}

void PulseStream::ForgetStream() {
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY || state == PA_STREAM_CREATING) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    movedAway_ = false;
}

bool PulseStream::MakeStream() {
    pa_context* context = server_.ReadyContext();
    if (!context) return false;
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec_.channels, PA_CHANNEL_MAP_WAVEEX);
    const char* name = direction_ == Direction::Playback ? "Tonalyx playback" : "Tonalyx recording";
    stream_ = pa_stream_new(context, name, &spec_, &map);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, &StateChanged, this);
    pa_stream_set_moved_callback(stream_, &Moved, this);
    // The channels go to the device as they are, one for one: no up- or
    // down-mixing, no remapping by position. The stream stays on its device:
    // when the device goes, the stream fails rather than moving elsewhere.
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_NO_REMIX_CHANNELS | PA_STREAM_NO_REMAP_CHANNELS |
                                       PA_STREAM_DONT_MOVE | PA_STREAM_START_UNMUTED);
    // A measurement reads the server's clock: interpolated between the
    // server's reports, and not held back from going backwards.
    if (measuring_)
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_INTERPOLATE_TIMING |
                                               PA_STREAM_NOT_MONOTONIC);
    const pa_cvolume volume = StreamVolume();
    if (Connect(stream_, device_.isEmpty() ? nullptr : device_.constData(), flags, &volume) < 0) {
        ForgetStream();
        return false;
    }
    return true;
}

int PulseStream::Open(uint32_t volume) {
    volume_.store(volume, std::memory_order_relaxed);
    pa_threaded_mainloop* mainloop = server_.Mainloop();
    pa_threaded_mainloop_lock(mainloop);
    int result = WaveOk;
    if (!server_.ReadyContext()) {
        result = WaveErrorNoDriver;
    } else if (!MakeStream()) {
        result = WaveResultOf(pa_context_errno(server_.ReadyContext()));
    } else {
        server_.Register(this);
        // Waits until the server has set the stream up. Not with
        // pa_threaded_mainloop_wait, which has no time limit: a server that
        // stopped answering must not hang the caller.
        const auto deadline = std::chrono::steady_clock::now() + OpenWait;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
                pa_context* context = server_.ReadyContext();
                result = context ? WaveResultOf(pa_context_errno(context)) : WaveErrorNoDriver;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                result = WaveErrorGeneric;
                break;
            }
            pa_threaded_mainloop_unlock(mainloop);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pa_threaded_mainloop_lock(mainloop);
        }
        if (result == WaveOk)
            ApplyVolume();
        else
            closed_ = true;
    }
    pa_threaded_mainloop_unlock(mainloop);
    return result;
}

int PulseStream::Queue(WaveBufferHeader* header) {
    if (!mover_.queue.Push(header)) return WaveErrorQueueFull;
    Queued();
    return WaveOk;
}

void PulseStream::Reset() {
    PulseLock lock(server_.Mainloop());
    closed_ = true;
    ForgetStream();
    mover_.ReturnAll();
}

pa_cvolume PulseStream::StreamVolume() const {
    const uint32_t word = volume_.load(std::memory_order_relaxed);
    const pa_volume_t left = ServerVolume(word & 0xFFFF), right = ServerVolume(word >> 16);
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = spec_.channels;
    for (int c = 0; c < spec_.channels; ++c)
        volume.values[c] = c == 0 ? left : c == 1 ? right : std::max(left, right);
    if (spec_.channels == 1) volume.values[0] = std::max(left, right);
    return volume;
}

void PulseStream::ApplyVolume() {
    pa_context* context = server_.ReadyContext();
    if (!context || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    const pa_cvolume volume = StreamVolume();
    const uint32_t index = pa_stream_get_index(stream_);
    pa_operation* op =
        direction_ == Direction::Playback
            ? pa_context_set_sink_input_volume(context, index, &volume, nullptr, nullptr)
            : pa_context_set_source_output_volume(context, index, &volume, nullptr, nullptr);
    if (op) pa_operation_unref(op);
}

void PulseStream::SetVolume(uint32_t leftAndRight) {
    volume_.store(leftAndRight, std::memory_order_relaxed);
    if (direction_ == Direction::Playback) KeepPlaybackVolume(device_, leftAndRight);
    PulseLock lock(server_.Mainloop());
    ApplyVolume();
}

bool PulseStream::FirstFrameTime(int64_t* steadyNs) {
    std::vector<StreamClockReading> readings;
    readings.reserve(4096);
    // A machine that held this thread or the server up may leave a window
    // without a hand-over seen closely: another window is read then.
    for (int window = 0; window < ClockReadingWindows; ++window) {
        readings.clear();
        if (!ReadServerClock(&readings)) return false;
        const std::optional<int64_t> first = FirstFrameFromReadings(
            readings, direction_ == Direction::Playback ? StreamDirection::Playback
                                                        : StreamDirection::Capture);
        if (first) {
            *steadyNs = *first;
            return true;
        }
    }
    return false;
}

bool PulseStream::ReadServerClock(std::vector<StreamClockReading>* readings) {
    pa_threaded_mainloop* mainloop = server_.Mainloop();
    // The first frame of the buffers is FramesBeforeFirst frames into the
    // stream (recording: what came before the start).
    const int64_t skippedNs = static_cast<int64_t>(
        std::llround(1e9 * static_cast<double>(FramesBeforeFirst()) / spec_.rate));
    const double nsPerByte = 1e9 / static_cast<double>(pa_bytes_per_second(&spec_));
    const auto until = std::chrono::steady_clock::now() + ClockReadingTime;
    while (std::chrono::steady_clock::now() < until && readings->size() < MaxClockReadings) {
        PulseLock lock(mainloop);
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
        // A fresh report of the server's clock, waited for.
        bool answered = false;
        auto done = [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; };
        pa_operation* op = pa_stream_update_timing_info(stream_, done, &answered);
        if (!op) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!answered && pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
               std::chrono::steady_clock::now() < deadline) {
            pa_threaded_mainloop_unlock(mainloop);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            pa_threaded_mainloop_lock(mainloop);
        }
        pa_operation_unref(op);
        if (!stream_) return false;
        // An answer that did not come is one reading fewer.
        if (!answered) continue;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        // The server's own moment of looking, on the same machine's clock
        // (not when the answer reached this thread, which may be late).
        if (!timing || !timing->playing || !timing->synchronized_clocks) continue;
        const bool playback = direction_ == Direction::Playback;
        if (playback ? timing->read_index_corrupt : timing->write_index_corrupt) continue;
        // The server stamps its answer with the wall clock; moved onto the
        // steady clock by the two clocks read side by side now.
        const auto wall = std::chrono::system_clock::now();
        const auto steady = std::chrono::steady_clock::now();
        const int64_t looked =
            std::chrono::duration_cast<std::chrono::nanoseconds>(steady.time_since_epoch())
                .count() -
            std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count() +
            (int64_t{timing->timestamp.tv_sec} * 1'000'000 + timing->timestamp.tv_usec) * 1000;
        // The stream position then: the frames the device played (played
        // into the device less what still waits there), or captured (taken
        // from the device plus what waited there before).
        const int64_t index = playback ? timing->read_index : timing->write_index;
        const double positionNs = static_cast<double>(index) * nsPerByte +
                                  (playback ? -1e3 * static_cast<double>(timing->sink_usec)
                                            : 1e3 * static_cast<double>(timing->source_usec));
        readings->push_back({looked, looked - std::llround(positionNs) + skippedNs});
    }
    return true;
}

void PulseStream::DropDeadStream() {
    if (!stream_) return;
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED || movedAway_) ForgetStream();
}

void PulseStream::ReopenIfWanted() {
    if (closed_) return;
    const bool listed = direction_ == Direction::Playback ? server_.SinkListed(device_)
                                                          : server_.SourceListed(device_);
    DropDeadStream();
    if (stream_ && !listed) {
        // The device left the list while the server kept the stream.
        broken_.store(true, std::memory_order_release);
        ForgetStream();
    }
    if (!stream_ && listed && broken_.load(std::memory_order_acquire)) MakeStream();
}

// ---- Callbacks: mainloop thread, under its lock; no allocation. ----

void PulseStream::StateChanged(pa_stream* stream, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        s->broken_.store(true, std::memory_order_release);
        s->server_.Wake();  // the watch thread lets the dead stream go
    }
    pa_threaded_mainloop_signal(s->server_.Mainloop(), 0);
}

void PulseStream::Moved(pa_stream*, void* self) {
    // The server put the stream on another device: what it carries is no
    // longer the chosen device's sound.
    auto* s = static_cast<PulseStream*>(self);
    s->movedAway_ = true;
    s->broken_.store(true, std::memory_order_release);
    s->server_.Wake();
}

}  // namespace tonalyx::audio
