// The JACK process cycle allocates nothing: playback from a ring to the
// ports, capture into two rings, a ring running dry while sound is pending
// and a full capture ring all go through RunJackCycle with no call of
// operator new (counted by support/counting_new), on two channels and on
// eight. The cycle's results are checked too, so that a cycle that did
// nothing cannot pass.
#include "audio/jack/jack_cycle.h"

#include "support/counting_new.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tonalyx::audio;

namespace {

constexpr uint32_t Frames = 512;

TEST(JackCycleMemory, CyclesMoveSoundAndAllocateNothing) {
    JackCycle cycle;
    // Playback: 1.5 cycles of a ramp; capture slot 0 with room for all,
    // slot 1 with room for less than two cycles.
    constexpr uint32_t Bytes = JackRingFrameBytes(2);
    jack_ringbuffer_t* play = jack_ringbuffer_create(4 * Frames * Bytes);
    jack_ringbuffer_t* roomy = jack_ringbuffer_create(4 * Frames * Bytes + 1);
    jack_ringbuffer_t* tight = jack_ringbuffer_create(Frames / 2 * Bytes + 1);
    std::vector<float> ramp(3 * Frames);  // 1.5 cycles of stereo frames
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 4096.0f;
    jack_ringbuffer_write(play, reinterpret_cast<const char*>(ramp.data()),
                          ramp.size() * sizeof(float));
    cycle.playback.ring.store(play);
    cycle.playback.pending.store(true);
    cycle.capture[0].ring.store(roomy);
    cycle.capture[1].ring.store(tight);
    // Whole frames the tight ring takes (its size rounds up to a power of 2).
    const auto tightFrames = jack_ringbuffer_write_space(tight) / Bytes;
    ASSERT_LT(tightFrames, 2 * Frames);
    cycle.capture[0].running.store(true);
    cycle.capture[1].running.store(true);

    std::vector<float> outL(Frames), outR(Frames), inL(Frames, 0.25f), inR(Frames, -0.25f);
    float* out[JackMaxChannels] = {outL.data(), outR.data()};
    const float* in[JackCaptureSlots][JackMaxChannels] = {{inL.data(), inR.data()},
                                                          {inL.data(), inR.data()}};
    CountingAllocations.store(true);
    RunJackCycle(cycle, in, out, Frames);
    const float firstRight = outR[1];
    RunJackCycle(cycle, in, out, Frames);  // half a cycle of sound left: short
    CountingAllocations.store(false);

    EXPECT_EQ(AllocationCount.load(), 0);
    EXPECT_FLOAT_EQ(firstRight, 3.0f / 4096.0f);        // frame 1, right channel
    EXPECT_FLOAT_EQ(outL[0], 2.0f * Frames / 4096.0f);  // second cycle starts at frame 512
    EXPECT_FLOAT_EQ(outL[Frames - 1], 0.0f);            // then silence
    EXPECT_EQ(cycle.playback.firstFrame.load(), 0);
    EXPECT_EQ(cycle.playback.shortfalls.load(), 1u);  // ran dry with sound pending
    EXPECT_EQ(cycle.frames.load(), 2 * Frames);
    EXPECT_EQ(cycle.capture[0].firstFrame.load(), 0);
    EXPECT_EQ(jack_ringbuffer_read_space(roomy), 2 * Frames * Bytes);
    EXPECT_EQ(cycle.capture[1].shortfalls.load(), 2 * Frames - tightFrames);  // lost, counted
    float captured[2];
    jack_ringbuffer_read(roomy, reinterpret_cast<char*>(captured), sizeof captured);
    EXPECT_FLOAT_EQ(captured[0], 0.25f);
    EXPECT_FLOAT_EQ(captured[1], -0.25f);

    jack_ringbuffer_free(play);
    jack_ringbuffer_free(roomy);
    jack_ringbuffer_free(tight);
}

// Eight channels each way, all eight ports registered: the playback ring's
// channel c goes to port c and the capture ring gets port c as channel c,
// still with no allocation.
TEST(JackCycleMemory, EightChannelsGoPortForPortAndAllocateNothing) {
    constexpr int N = JackMaxChannels;
    constexpr uint32_t Bytes = JackRingFrameBytes(N);
    JackCycle cycle;
    jack_ringbuffer_t* play = jack_ringbuffer_create(2 * Frames * Bytes);
    jack_ringbuffer_t* record = jack_ringbuffer_create(2 * Frames * Bytes + 1);
    // Frame k, channel c: c + k / 1024, one cycle of it.
    std::vector<float> frames(static_cast<size_t>(Frames) * N);
    for (uint32_t k = 0; k < Frames; ++k)
        for (int c = 0; c < N; ++c) frames[k * N + c] = static_cast<float>(c) + k / 1024.0f;
    jack_ringbuffer_write(play, reinterpret_cast<const char*>(frames.data()), Frames * Bytes);
    cycle.playback.channels.store(N);
    cycle.playback.ring.store(play);
    cycle.capture[0].channels.store(N);
    cycle.capture[0].ring.store(record);
    cycle.capture[0].running.store(true);

    std::vector<std::vector<float>> outs(N, std::vector<float>(Frames)), ins(N);
    float* out[N];
    const float* in[JackCaptureSlots][N] = {};
    for (int c = 0; c < N; ++c) {
        out[c] = outs[static_cast<size_t>(c)].data();
        ins[static_cast<size_t>(c)].assign(Frames, -static_cast<float>(c) - 1.0f);
        in[0][c] = ins[static_cast<size_t>(c)].data();
    }
    CountingAllocations.store(true);
    RunJackCycle(cycle, in, out, Frames);
    CountingAllocations.store(false);

    EXPECT_EQ(AllocationCount.load(), 0);
    for (int c = 0; c < N; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_FLOAT_EQ(outs[static_cast<size_t>(c)][0], static_cast<float>(c));
        EXPECT_FLOAT_EQ(outs[static_cast<size_t>(c)][Frames - 1], c + (Frames - 1) / 1024.0f);
    }
    ASSERT_EQ(jack_ringbuffer_read_space(record), Frames * Bytes);
    std::vector<float> captured(static_cast<size_t>(Frames) * N);
    jack_ringbuffer_read(record, reinterpret_cast<char*>(captured.data()), Frames * Bytes);
    for (int c = 0; c < N; ++c) {
        EXPECT_FLOAT_EQ(captured[c], -c - 1.0f);
        EXPECT_FLOAT_EQ(captured[(Frames - 1) * N + c], -c - 1.0f);
    }
    jack_ringbuffer_free(play);
    jack_ringbuffer_free(record);
}

// Fewer channels in the ring than ports registered (a stereo run after an
// eight-channel one): the ports beyond play silence, not what they held.
TEST(JackCycleMemory, PortsBeyondTheRingsChannelsPlaySilence) {
    JackCycle cycle;
    jack_ringbuffer_t* play = jack_ringbuffer_create(2 * Frames * JackRingFrameBytes(2));
    std::vector<float> stereo(2 * Frames, 0.5f);
    jack_ringbuffer_write(play, reinterpret_cast<const char*>(stereo.data()),
                          Frames * JackRingFrameBytes(2));
    cycle.playback.ring.store(play);  // two channels, as the direction starts
    std::vector<std::vector<float>> outs(JackMaxChannels, std::vector<float>(Frames, 9.0f));
    float* out[JackMaxChannels];
    for (int c = 0; c < JackMaxChannels; ++c) out[c] = outs[static_cast<size_t>(c)].data();
    const float* in[JackCaptureSlots][JackMaxChannels] = {};
    RunJackCycle(cycle, in, out, Frames);
    EXPECT_FLOAT_EQ(outs[1][Frames - 1], 0.5f);
    for (int c = 2; c < JackMaxChannels; ++c) {
        EXPECT_FLOAT_EQ(outs[static_cast<size_t>(c)][0], 0.0f) << c;
        EXPECT_FLOAT_EQ(outs[static_cast<size_t>(c)][Frames - 1], 0.0f) << c;
    }
    jack_ringbuffer_free(play);
}

}  // namespace
