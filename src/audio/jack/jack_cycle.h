// The real-time side of the program's JACK client: one process cycle moves
// the played sound from a ring to the output ports and the input ports'
// sound into a ring, both counted on one frame clock, so that a played frame
// and a captured frame are a whole number of frames apart. Runs on JACK's
// process thread: no allocation, no lock, no logging.
//
// Hand-over of a ring (per direction and slot):
//  0. A stream claims the direction (`claimed`, compare-exchange) and holds
//     it until it is closed; a second stream is refused.
//  1. The stream (a non-real-time thread) creates the ring, sets `channels`
//     and stores the ring's address in `ring` with release; the cycle loads
//     it with acquire, so it sees the ring set up and its channel count.
//  2. Only the cycle reads a playback ring and writes a capture ring; only
//     the stream's mover does the other side (jack_ringbuffer_t is a
//     single-reader, single-writer lock-free ring).
//  3. To take the ring back the stream stores nullptr (compare-exchange, so
//     it never clears another stream's ring), then waits until `cycles` has
//     moved on by two: the cycle that may still have held the old address has
//     ended. Only then is the ring freed or reset.
#pragma once

#include <jack/ringbuffer.h>

#include <atomic>
#include <cstdint>

namespace tonalyx::audio {

// Ports per direction and slot: one per channel, up to eight.
inline constexpr int JackMaxChannels = 8;
// Recording streams open at once (the two inputs of the live window); each
// has its own input ports.
inline constexpr int JackCaptureSlots = 2;
// Bytes of one frame in a ring of `channels` interleaved float channels.
constexpr uint32_t JackRingFrameBytes(int channels) {
    return static_cast<uint32_t>(channels) * sizeof(float);
}

struct JackDirection {
    std::atomic<bool> claimed{false};
    std::atomic<jack_ringbuffer_t*> ring{nullptr};
    // Channels of the ring's frames (1..JackMaxChannels): ports 0.. of the
    // direction carry them; set before the ring is handed over.
    std::atomic<int> channels{2};
    // Capture: Start was called (before it, input is not kept).
    std::atomic<bool> running{false};
    // The clock frame of the first frame moved to or from the ring; -1 before.
    std::atomic<int64_t> firstFrame{-1};
    // Playback: set by the mover when it stopped with sound still waiting
    // because the ring was full; a cycle that then finds the ring short of
    // sound is an underrun (a gap in the sound).
    std::atomic<bool> pending{false};
    // Playback: cycles that ran short while sound was pending. Capture:
    // frames that found the ring full and were lost.
    std::atomic<uint64_t> shortfalls{0};
};

struct JackCycle {
    JackDirection playback;
    JackDirection capture[JackCaptureSlots];
    // Frames processed since the client opened: the clock frame of the next
    // cycle's first frame.
    std::atomic<int64_t> frames{0};
    std::atomic<uint64_t> cycles{0};
    // xruns the server reported (its xrun callback).
    std::atomic<uint64_t> xruns{0};
};

// One process cycle of `frames` frames: `out` are the playback ports'
// buffers, `in[slot]` the capture slots' port buffers; nullptr for a port
// that is not registered. Output ports beyond the playback ring's channels
// play silence.
void RunJackCycle(JackCycle& cycle, const float* const in[JackCaptureSlots][JackMaxChannels],
                  float* const out[JackMaxChannels], uint32_t frames);

}  // namespace tonalyx::audio
