// The JACK process cycle allocates nothing: playback from a ring to the
// ports, capture into two rings, a ring running dry while sound is pending
// and a full capture ring all go through RunJackCycle with no call of
// operator new (counted by support/counting_new). The cycle's results are
// checked too, so that a cycle that did nothing cannot pass.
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
    jack_ringbuffer_t* play = jack_ringbuffer_create(4 * Frames * JackRingFrameBytes);
    jack_ringbuffer_t* roomy = jack_ringbuffer_create(4 * Frames * JackRingFrameBytes + 1);
    jack_ringbuffer_t* tight = jack_ringbuffer_create(Frames / 2 * JackRingFrameBytes + 1);
    std::vector<float> ramp(3 * Frames);  // 1.5 cycles of stereo frames
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 4096.0f;
    jack_ringbuffer_write(play, reinterpret_cast<const char*>(ramp.data()),
                          ramp.size() * sizeof(float));
    cycle.playback.ring.store(play);
    cycle.playback.pending.store(true);
    cycle.capture[0].ring.store(roomy);
    cycle.capture[1].ring.store(tight);
    // Whole frames the tight ring takes (its size rounds up to a power of 2).
    const auto tightFrames = jack_ringbuffer_write_space(tight) / JackRingFrameBytes;
    ASSERT_LT(tightFrames, 2 * Frames);
    cycle.capture[0].running.store(true);
    cycle.capture[1].running.store(true);

    std::vector<float> outL(Frames), outR(Frames), inL(Frames, 0.25f), inR(Frames, -0.25f);
    float* out[JackChannels] = {outL.data(), outR.data()};
    const float* in[JackCaptureSlots][JackChannels] = {{inL.data(), inR.data()},
                                                       {inL.data(), inR.data()}};
    CountingAllocations.store(true);
    RunJackCycle(cycle, in, out, Frames);
    const float firstRight = outR[1];
    RunJackCycle(cycle, in, out, Frames);  // half a cycle of sound left: short
    CountingAllocations.store(false);

    EXPECT_EQ(AllocationCount.load(), 0);
    EXPECT_FLOAT_EQ(firstRight, 3.0f / 4096.0f);      // frame 1, right channel
    EXPECT_FLOAT_EQ(outL[0], 2.0f * Frames / 4096.0f);  // second cycle starts at frame 512
    EXPECT_FLOAT_EQ(outL[Frames - 1], 0.0f);            // then silence
    EXPECT_EQ(cycle.playback.firstFrame.load(), 0);
    EXPECT_EQ(cycle.playback.shortfalls.load(), 1u);  // ran dry with sound pending
    EXPECT_EQ(cycle.frames.load(), 2 * Frames);
    EXPECT_EQ(cycle.capture[0].firstFrame.load(), 0);
    EXPECT_EQ(jack_ringbuffer_read_space(roomy), 2 * Frames * JackRingFrameBytes);
    EXPECT_EQ(cycle.capture[1].shortfalls.load(), 2 * Frames - tightFrames);  // lost, counted
    float captured[2];
    jack_ringbuffer_read(roomy, reinterpret_cast<char*>(captured), sizeof captured);
    EXPECT_FLOAT_EQ(captured[0], 0.25f);
    EXPECT_FLOAT_EQ(captured[1], -0.25f);

    jack_ringbuffer_free(play);
    jack_ringbuffer_free(roomy);
    jack_ringbuffer_free(tight);
}

}  // namespace
