// The JACK streams' rings and mover threads (see jack_streams.h).
#include "jack_streams.h"

#include <algorithm>
#include <chrono>

namespace tonalyx::audio {

namespace {

constexpr uint32_t StagingFrames = 4096;
constexpr auto MoverPeriod = std::chrono::milliseconds(2);

uint32_t RingFrames(uint32_t rate, int bufferMs) {
    return std::max<uint32_t>(StagingFrames,
                              static_cast<uint32_t>(static_cast<uint64_t>(rate) * bufferMs / 1000));
}

}  // namespace

JackStream::JackStream(JackSession& session, JackDirection& direction, JackSampleKind kind,
                       int channels, uint32_t frameBytes)
    : session_(session),
      direction_(direction),
      kind_(kind),
      channels_(channels),
      ringFrameBytes_(JackRingFrameBytes(channels)),
      frameBytes_(frameBytes),
      generation_(session.Generation()),
      xrunsAtOpen_(session.Cycle().xruns.load(std::memory_order_relaxed)),
      floats_(StagingFrames * static_cast<size_t>(channels)),
      bytes_(StagingFrames * frameBytes) {}

JackStream::~JackStream() {
    StopMover();
    Detach();
    if (!ring_) return;
    jack_ringbuffer_free(ring_);
    direction_.claimed.store(false, std::memory_order_release);
}

bool JackStream::Attach(uint32_t ringFrames) {
    // One stream per direction and slot: the claim keeps another stream from
    // changing the channel count under the ring in use.
    bool free = false;
    if (!direction_.claimed.compare_exchange_strong(free, true, std::memory_order_acq_rel))
        return false;
    // One frame more: a ring holds one byte less than its size.
    ring_ = jack_ringbuffer_create(static_cast<size_t>(ringFrames + 1) * ringFrameBytes_);
    if (!ring_) {
        direction_.claimed.store(false, std::memory_order_release);
        return false;
    }
    direction_.channels.store(channels_, std::memory_order_relaxed);
    direction_.firstFrame.store(-1, std::memory_order_relaxed);
    direction_.shortfalls.store(0, std::memory_order_relaxed);
    direction_.pending.store(false, std::memory_order_relaxed);
    direction_.running.store(false, std::memory_order_relaxed);
    direction_.ring.store(ring_, std::memory_order_release);
    return true;
}

void JackStream::Detach() {
    if (!ring_) return;
    jack_ringbuffer_t* mine = ring_;
    if (direction_.ring.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel))
        session_.WaitTwoCycles();
}

void JackStream::StartMover() {
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
}

void JackStream::StopMover() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void JackStream::Run() {
    while (!stop_.load(std::memory_order_acquire)) {
        Move();
        std::this_thread::sleep_for(MoverPeriod);
    }
}

int JackStream::Queue(WaveBufferHeader* header) {
    return mover_.queue.Push(header) ? WaveOk : WaveErrorQueueFull;
}

void JackStream::Reset() {
    StopMover();
    Detach();
    // Neither the cycle nor the mover holds the ring or the buffers now.
    mover_.ReturnAll();
    jack_ringbuffer_reset(ring_);
    direction_.firstFrame.store(-1, std::memory_order_relaxed);
    direction_.running.store(false, std::memory_order_relaxed);
    direction_.pending.store(false, std::memory_order_relaxed);
    direction_.ring.store(ring_, std::memory_order_release);
    StartMover();
}

bool JackStream::FirstFrameTime(int64_t* steadyNs) {
    const int64_t frame = direction_.firstFrame.load(std::memory_order_acquire);
    const uint32_t rate = session_.Rate();
    if (frame < 0 || rate == 0) return false;
    // Both directions count on the cycle's one frame clock, so two streams'
    // times differ by exactly their frames apart.
    *steadyNs = session_.ClockStartNs() + static_cast<int64_t>(std::llround(frame * 1e9 / rate));
    return true;
}

uint64_t JackStream::Xruns() {
    return session_.Cycle().xruns.load(std::memory_order_relaxed) - xrunsAtOpen_;
}

// ---- Playback ---------------------------------------------------------

int JackPlaybackStream::Open(JackSession& session, const JackDevice& device, JackSampleKind kind,
                             int channels, uint32_t frameBytes, int bufferMs,
                             std::unique_ptr<WaveStream>* stream) {
    std::unique_ptr<JackPlaybackStream> opened(
        new JackPlaybackStream(session, session.Cycle().playback, kind, channels, frameBytes));
    if (!opened->Attach(RingFrames(session.Rate(), bufferMs))) return WaveErrorBusy;
    if (!session.ConnectPlayback(device, channels)) return WaveErrorGeneric;
    opened->StartMover();
    *stream = std::move(opened);
    return WaveOk;
}

JackPlaybackStream::~JackPlaybackStream() {
    StopMover();
    // A client that came after the server went away is not this stream's.
    if (!session_.Lost(generation_)) session_.DisconnectPlayback();
}

void JackPlaybackStream::Move() {
    const uint32_t volume = volume_.load(std::memory_order_relaxed);
    const float gain = static_cast<float>((volume & 0xFFFF) / 65535.0);
    for (;;) {
        const auto room =
            static_cast<uint32_t>(jack_ringbuffer_write_space(ring_) / ringFrameBytes_);
        uint32_t bytes = 0;
        const char* data = mover_.PlaybackData(&bytes);
        if (!data) {
            direction_.pending.store(false, std::memory_order_release);
            return;
        }
        if (room == 0) {
            // Sound waits here for room: a cycle that runs short now is a gap.
            direction_.pending.store(true, std::memory_order_release);
            return;
        }
        const uint32_t frames = std::min({bytes / frameBytes_, room, StagingFrames});
        ToFloat(kind_, channels_, data, floats_.data(), frames, gain);
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(floats_.data()),
                              frames * ringFrameBytes_);
        mover_.PlaybackConsume(frames * frameBytes_);
    }
}

// ---- Recording --------------------------------------------------------

int JackRecordingStream::Open(JackSession& session, const JackDevice& device, JackSampleKind kind,
                              int channels, uint32_t frameBytes, int bufferMs,
                              std::unique_ptr<WaveStream>* stream) {
    for (int slot = 0; slot < JackCaptureSlots; ++slot) {
        std::unique_ptr<JackRecordingStream> opened(
            new JackRecordingStream(session, slot, kind, channels, frameBytes));
        if (!opened->Attach(RingFrames(session.Rate(), bufferMs))) continue;
        if (!session.ConnectCapture(slot, device, channels)) return WaveErrorGeneric;
        opened->mover_.EnableCaptureBacklog(CaptureBacklogFrames(session.Rate()) * frameBytes);
        opened->StartMover();
        *stream = std::move(opened);
        return WaveOk;
    }
    return WaveErrorBusy;
}

JackRecordingStream::~JackRecordingStream() {
    StopMover();
    if (!session_.Lost(generation_)) session_.DisconnectCapture(slot_);
}

void JackRecordingStream::Move() {
    mover_.DrainBacklog();
    for (;;) {
        const auto frames =
            std::min(static_cast<uint32_t>(jack_ringbuffer_read_space(ring_) / ringFrameBytes_),
                     StagingFrames);
        if (frames == 0) return;
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(floats_.data()),
                             frames * ringFrameBytes_);
        FromFloat(kind_, channels_, floats_.data(), bytes_.data(), frames);
        mover_.CaptureIncoming(bytes_.data(), frames * frameBytes_);
    }
}

}  // namespace tonalyx::audio
