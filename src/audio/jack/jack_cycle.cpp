// One process cycle: playback ring to output ports, input ports to capture
// rings, in pieces through a small buffer on the stack.
#include "jack_cycle.h"

#include <algorithm>
#include <cstring>

namespace tonalyx::audio {

namespace {

constexpr uint32_t PieceFrames = 256;

void Play(JackDirection& d, int64_t clock, float* const out[JackMaxChannels], uint32_t frames) {
    jack_ringbuffer_t* ring = d.ring.load(std::memory_order_acquire);
    uint32_t done = 0;
    int channels = 0;  // ports fed from the ring; the rest play silence
    if (ring) {
        channels = std::clamp(d.channels.load(std::memory_order_relaxed), 1, JackMaxChannels);
        const uint32_t frameBytes = JackRingFrameBytes(channels);
        const auto available = static_cast<uint32_t>(jack_ringbuffer_read_space(ring) / frameBytes);
        const uint32_t take = std::min(available, frames);
        if (take > 0 && d.firstFrame.load(std::memory_order_relaxed) < 0)
            d.firstFrame.store(clock, std::memory_order_release);
        float piece[PieceFrames * JackMaxChannels];
        while (done < take) {
            const uint32_t n = std::min(PieceFrames, take - done);
            jack_ringbuffer_read(ring, reinterpret_cast<char*>(piece), n * frameBytes);
            for (int c = 0; c < channels; ++c)
                if (float* port = out[c])
                    for (uint32_t k = 0; k < n; ++k) port[done + k] = piece[k * channels + c];
            done += n;
        }
        if (take < frames && d.firstFrame.load(std::memory_order_relaxed) >= 0 &&
            d.pending.load(std::memory_order_acquire))
            d.shortfalls.fetch_add(1, std::memory_order_relaxed);
    }
    for (int c = 0; c < JackMaxChannels; ++c) {
        if (!out[c]) continue;
        const uint32_t from = c < channels ? done : 0;
        std::memset(out[c] + from, 0, (frames - from) * sizeof(float));
    }
}

void Capture(JackDirection& d, int64_t clock, const float* const in[JackMaxChannels],
             uint32_t frames) {
    jack_ringbuffer_t* ring = d.ring.load(std::memory_order_acquire);
    if (!ring || !d.running.load(std::memory_order_acquire)) return;
    if (d.firstFrame.load(std::memory_order_relaxed) < 0)
        d.firstFrame.store(clock, std::memory_order_release);
    const int channels = std::clamp(d.channels.load(std::memory_order_relaxed), 1, JackMaxChannels);
    const uint32_t frameBytes = JackRingFrameBytes(channels);
    const auto room = static_cast<uint32_t>(jack_ringbuffer_write_space(ring) / frameBytes);
    const uint32_t keep = std::min(room, frames);
    float piece[PieceFrames * JackMaxChannels];
    for (uint32_t done = 0; done < keep;) {
        const uint32_t n = std::min(PieceFrames, keep - done);
        for (int c = 0; c < channels; ++c) {
            const float* port = in[c];
            for (uint32_t k = 0; k < n; ++k) piece[k * channels + c] = port ? port[done + k] : 0.0f;
        }
        jack_ringbuffer_write(ring, reinterpret_cast<const char*>(piece), n * frameBytes);
        done += n;
    }
    if (keep < frames) d.shortfalls.fetch_add(frames - keep, std::memory_order_relaxed);
}

}  // namespace

void RunJackCycle(JackCycle& cycle, const float* const in[JackCaptureSlots][JackMaxChannels],
                  float* const out[JackMaxChannels], uint32_t frames) {
    const int64_t clock = cycle.frames.load(std::memory_order_relaxed);
    Play(cycle.playback, clock, out, frames);
    for (int slot = 0; slot < JackCaptureSlots; ++slot)
        Capture(cycle.capture[slot], clock, in[slot], frames);
    cycle.frames.store(clock + frames, std::memory_order_release);
    cycle.cycles.fetch_add(1, std::memory_order_release);
}

}  // namespace tonalyx::audio
