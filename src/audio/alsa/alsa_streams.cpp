// The ALSA streams' I/O threads (see alsa_streams.h).
#include "alsa_streams.h"

#include "alsa_sample_format.h"
#include "alsa_thread_priority.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tonalyx::audio {

namespace {

// How long the I/O thread rests when it has nothing to move: the buffers
// of the pump come every 20 ms, the PCM's periods a few times per buffer.
constexpr auto IdleRest = std::chrono::milliseconds(2);
constexpr int WaitMs = 10;
// Readings of the PCM's clock taken for FirstFrameTime, and for how long.
constexpr int ClockReadings = 400;
constexpr auto ClockReadingPause = std::chrono::microseconds(500);
// How far apart the middle half of the readings may lie for their median.
constexpr int64_t MedianSpreadNs = 2'000'000;

}  // namespace

AlsaStream::AlsaStream(std::unique_ptr<AlsaPcmIo> io, QString pcm)
    : io_(std::move(io)),
      pcm_(std::move(pcm)),
      staging_(static_cast<size_t>(io_->Sizes().periodFrames) * io_->FrameBytes()) {}

AlsaStream::~AlsaStream() { StopThread(); }

void AlsaStream::StartThread() {
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
    // Set from here, before the thread has much to do: the thread itself
    // stays free of anything but moving frames.
    realtimeError_.store(RequestRealtime(thread_.native_handle()));
}

void AlsaStream::StopThread() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void AlsaStream::Run() {
    while (!stop_.load(std::memory_order_acquire)) {
        // A PCM that went away answers every wait at once: resting here
        // keeps a real-time thread from spinning on it.
        if (io_->Gone())
            std::this_thread::sleep_for(IdleRest);
        else
            Move();
    }
}

int AlsaStream::Queue(WaveBufferHeader* header) {
    return mover_.queue.Push(header) ? WaveOk : WaveErrorQueueFull;
}

void AlsaStream::Reset() {
    StopThread();
    // Neither the thread nor the PCM holds the buffers now.
    Restarted();
    io_->Restart();
    mover_.ReturnAll();
    StartThread();
}

bool AlsaStream::FirstFrameTime(int64_t* steadyNs) {
    std::vector<StreamClockReading> readings;
    readings.reserve(ClockReadings);
    for (int i = 0; i < ClockReadings; ++i) {
        StreamClockReading reading;
        if (io_->ClockReading(&reading)) readings.push_back(reading);
        std::this_thread::sleep_for(ClockReadingPause);
    }
    if (readings.size() < ClockReadings / 4) return false;
    std::vector<int64_t> firsts;
    firsts.reserve(readings.size());
    for (const StreamClockReading& r : readings) firsts.push_back(r.firstFrameNs);
    std::sort(firsts.begin(), firsts.end());
    if (!io_->Playback()) {
        // A capture's position can only lag the sound (a plugin hands it
        // over in pieces, after they were captured): the earliest first
        // frame the readings give is the one that lagged least. A card's
        // readings agree, and give the same.
        *steadyNs = firsts.front();
        return true;
    }
    if (const std::optional<int64_t> first =
            FirstFrameFromReadings(readings, StreamDirection::Playback)) {
        *steadyNs = *first;
        return true;
    }
    // Readings that neither agree nor fall in pieces (a plugin that smooths
    // its delay): their median, when the middle half of them lie close.
    const size_t n = firsts.size();
    if (firsts[3 * n / 4] - firsts[n / 4] > MedianSpreadNs) return false;
    *steadyNs = firsts[n / 2];
    return true;
}

QString AlsaStream::PathNote() {
    const AlsaStreamSizes sizes = io_->Sizes();
    QString note =
        QStringLiteral("ALSA %1 '%2': buffer %3 frames in periods of %4")
            .arg(io_->Playback() ? QStringLiteral("playback") : QStringLiteral("capture"), pcm_)
            .arg(sizes.bufferFrames)
            .arg(sizes.periodFrames);
    // After "; ": the same words for both streams, which the notes' reader
    // gives once.
    if (const int error = realtimeError_.load())
        note += QStringLiteral("; ") + AlsaRealtimeText(error);
    return note;
}

// ---- Playback ---------------------------------------------------------

AlsaPlaybackStream::AlsaPlaybackStream(std::unique_ptr<AlsaPcmIo> io, QString pcm)
    : AlsaStream(std::move(io), std::move(pcm)) {
    StartThread();
}

AlsaPlaybackStream::~AlsaPlaybackStream() { StopThread(); }

void AlsaPlaybackStream::Move() {
    AlsaPcmIo& io = *io_;
    const uint32_t frameBytes = io.FrameBytes();
    const uint32_t period = io.Sizes().periodFrames;
    const uint32_t volume = volume_.load(std::memory_order_relaxed) & 0xFFFF;
    bool wrote = false;
    for (uint32_t room = io.Ready(); room > 0;) {
        uint32_t bytes = 0;
        const char* data = mover_.PlaybackData(&bytes);
        if (!data) break;
        const uint32_t frames = std::min({bytes / frameBytes, room, period});
        std::memcpy(staging_.data(), data, static_cast<size_t>(frames) * frameBytes);
        if (volume != 0xFFFF)
            ScaleSamples(io.Format(), staging_.data(), frames * io.Channels(), volume / 65535.0f);
        const uint32_t done = io.Write(staging_.data(), frames);
        if (done == 0) break;
        mover_.PlaybackConsume(done * frameBytes);
        room -= done;
        wrote = true;
        started_ = true;
        if (silencePlayed_) {
            // Silence went out between this sound and the last: a gap.
            silencePlayed_ = false;
            gaps_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // An xrun: the PCM ran dry while this thread was late.
    if (const uint64_t xruns = io.Xruns(); xruns != xrunsSeen_) {
        gaps_.fetch_add(xruns - xrunsSeen_, std::memory_order_relaxed);
        xrunsSeen_ = xruns;
        silencePlayed_ = false;
    }
    if (started_ && !wrote && io.Queued() < period) {
        // Nothing queued here and less than a period left in the PCM: keep
        // it running on silence rather than let it run dry.
        std::memset(staging_.data(), 0, staging_.size());
        if (io.Write(staging_.data(), period) > 0) silencePlayed_ = true;
    }
    if (wrote && io.Ready() == 0)
        io.Wait(WaitMs);
    else
        std::this_thread::sleep_for(IdleRest);
}

void AlsaPlaybackStream::Restarted() {
    started_ = false;
    silencePlayed_ = false;
}

// ---- Recording --------------------------------------------------------

AlsaRecordingStream::AlsaRecordingStream(std::unique_ptr<AlsaPcmIo> io, QString pcm, bool linked)
    : AlsaStream(std::move(io), std::move(pcm)), linked_(linked) {
    mover_.EnableCaptureBacklog(CaptureBacklogFrames(io_->Rate()) * io_->FrameBytes());
    StartThread();
}

AlsaRecordingStream::~AlsaRecordingStream() {
    StopThread();
    if (linked_) snd_pcm_unlink(io_->Pcm());
}

void AlsaRecordingStream::Restarted() {
    // From now on the capture starts by itself, not with the playback.
    if (linked_) snd_pcm_unlink(io_->Pcm());
    linked_ = false;
    startAsked_ = false;
}

void AlsaRecordingStream::Move() {
    AlsaPcmIo& io = *io_;
    if (!running_.load(std::memory_order_acquire)) {
        startAsked_ = false;
        std::this_thread::sleep_for(IdleRest);
        return;
    }
    if (!startAsked_) {
        startAsked_ = true;
        if (!linked_) io.StartCapture();
    }
    mover_.DrainBacklog();
    const uint32_t period = io.Sizes().periodFrames;
    for (uint32_t ready = io.Ready(); ready > 0;) {
        const uint32_t done = io.Read(staging_.data(), std::min(ready, period));
        if (done == 0) break;
        mover_.CaptureIncoming(staging_.data(), done * io.FrameBytes());
        ready -= std::min(ready, done);
    }
    io.Wait(WaitMs);
}

}  // namespace tonalyx::audio
