// The server stream's life, volume and clock (see pulse_stream.h).
#include "pulse_stream.h"

#include "pulse_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double FullVolume = 65535.0;  // per channel: the server's 100 %
// How long an open waits for the server to set the stream up.
constexpr std::chrono::seconds OpenWait{5};
// How long the server's clock is read, again and again: longer than the
// pieces in which a device hands its sound over.
constexpr std::chrono::milliseconds ClockReadingTime{300};
// A reading of the stream time that took longer than this (the thread was
// held up meanwhile) is left out.
constexpr std::chrono::microseconds ClockReadSpan{50};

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
                         const WaveFormat& format, const pa_sample_spec& spec,
                         const pa_buffer_attr& attr, bool measuring)
    : server_(server),
      format_(format),
      spec_(spec),
      frameBytes_(static_cast<uint32_t>(pa_frame_size(&spec))),
      direction_(direction),
      device_(device),
      attr_(attr),
      measuring_(measuring) {}

PulseStream::~PulseStream() {
    Close();
}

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
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_NO_REMIX_CHANNELS |
                                                PA_STREAM_NO_REMAP_CHANNELS | PA_STREAM_DONT_MOVE |
                                                PA_STREAM_START_UNMUTED);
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
    struct Reading {
        int64_t firstFrame;  // ns on the steady clock
        int64_t answerNs;    // how long the server took to answer
    };
    std::vector<Reading> readings;
    pa_threaded_mainloop* mainloop = server_.Mainloop();
    const auto until = std::chrono::steady_clock::now() + ClockReadingTime;
    while (std::chrono::steady_clock::now() < until) {
        PulseLock lock(mainloop);
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
        // A fresh report of the server's clock, waited for.
        bool answered = false;
        auto done = [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = true; };
        const auto asked = std::chrono::steady_clock::now();
        pa_operation* op = pa_stream_update_timing_info(stream_, done, &answered);
        if (!op) return false;
        const auto deadline = asked + std::chrono::seconds(2);
        while (!answered && pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
               std::chrono::steady_clock::now() < deadline) {
            pa_threaded_mainloop_unlock(mainloop);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            pa_threaded_mainloop_lock(mainloop);
        }
        pa_operation_unref(op);
        if (!answered || !stream_) return false;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        if (!timing || !timing->playing) continue;
        // The stream time is worked out for the moment libpulse reads its
        // clock, inside the call: a reading this thread was held up around
        // is left out, the others are taken at the middle.
        const auto before = std::chrono::steady_clock::now();
        pa_usec_t streamTime = 0;
        const bool read = pa_stream_get_time(stream_, &streamTime) >= 0;
        const auto after = std::chrono::steady_clock::now();
        if (!read || after - before > ClockReadSpan) continue;
        const auto now = before + (after - before) / 2;
        // The stream time is the stream's frame at the device now (played,
        // or captured); the first frame of the buffers is FramesBeforeFirst
        // frames into the stream.
        const double skipped = 1e9 * static_cast<double>(FramesBeforeFirst()) / spec_.rate;
        const int64_t nowNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        readings.push_back({nowNs - static_cast<int64_t>(streamTime) * 1000 +
                                static_cast<int64_t>(std::llround(skipped)),
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now - asked).count()});
    }
    if (readings.empty()) return false;
    // A reading the server (or this process) was slow to answer may be off
    // by the delay: only the quickly answered ones count.
    std::vector<int64_t> answers;
    for (const Reading& r : readings) answers.push_back(r.answerNs);
    std::nth_element(answers.begin(), answers.begin() + answers.size() / 2, answers.end());
    const int64_t quick = 2 * answers[answers.size() / 2];
    std::vector<int64_t> estimates;
    for (const Reading& r : readings)
        if (r.answerNs <= quick) estimates.push_back(r.firstFrame);
    std::sort(estimates.begin(), estimates.end());
    // Playback: the played position moves smoothly; the median. Recording: a
    // device that hands its sound over in pieces and reports no latency of
    // its own (a monitor of a sink) has the recorded position jump ahead by a
    // piece at each hand-over and stand until the next, so a reading puts
    // the first frame too early by up to a piece; the late estimates, just
    // before a hand-over, are the true ones (the 90th percentile: not the
    // very last, which a stray reading may be). A smooth clock gives nearly
    // the same either way.
    const size_t at = direction_ == Direction::Playback ? estimates.size() / 2
                                                        : estimates.size() * 9 / 10;
    *steadyNs = estimates[at];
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
