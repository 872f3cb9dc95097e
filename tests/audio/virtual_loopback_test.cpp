// The virtual loopback with a hand-driven clock: what the playback device plays
// is the generator's blocks, and what recording devices capture is that
// through the path model (gain, delay, swap, microphone mix, filter, noise).
#include "audio_test_support.h"

#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/engine.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace tonalyx::audio;

namespace {

// Each test gets a fresh fixture object but works on the one engine that TestEngine() hands out.
// The engine holds a pointer to the fixture's dialogs, so the two must be tied together and parted
// in the order that SetUp and TearDown keep.
class VirtualLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        // The dialogs go in before the engine starts, so a message raised during start-up already
        // lands in the list a test can look at.
        TestEngine().SetDialogs(&dialogs);
        StartVirtualEngine();
    }
    void TearDown() override {
        // The engine stops while dialogs still exists. The pointer is then cleared because dialogs
        // dies with the fixture, and the engine outlives it.
        StopEngine();
        TestEngine().SetDialogs(nullptr);
    }
    TestDialogs dialogs;
};

TEST_F(VirtualLoop, PlaybackPlaysTheGeneratorBlocksWithoutGaps) {
    TestEngine().generator.phaseLeft = 1.0f;  // opening starts the sines at phase 0 again
    TestEngine().generator.phaseRight = 2.0f;
    OpenOutput(TestEngine(), 0);
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    Ticks(40);  // 8 blocks: the two queued at open, then six refills
    // Played returns interleaved stereo: frame t has its left sample at 2 * t and its right one at
    // 2 * t + 1.
    const std::vector<int16_t> played = Played(0, 40 * TickFrames);
    int mismatches = 0;
    for (int64_t t = 0; t < 40 * TickFrames; ++t) {
        // The comparison is exact, so a single dropped, repeated or shifted frame shows.
        // Mismatches are counted rather than expected one by one, which keeps a failure to one
        // message instead of one per sample.
        mismatches += played[2 * t] != ExpectedSine(ToneLeftHz, t);
        mismatches += played[2 * t + 1] != ExpectedSine(ToneRightHz, t);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// ---- Path model: captured = f(played), sample by sample --------------------

using Played2 = std::function<double(int ch, int64_t t)>;  // played channel ch at frame t

// Pairs the settings given to the loopback with a separate formula for what they must yield. The
// numbers stand in both places, so a change to one of the path functions below needs the same
// change in its case's lambda.
struct PathCase {
    const char* name;
    int device;
    LoopbackPath path;
    // The captured channel c at frame t, before rounding.
    std::function<double(const Played2& played, int c, int64_t t)> expected;
};

LoopbackPath Unity() { return {}; }

// The two channels have different gains and delays, so settings applied to the wrong channel would
// not go unnoticed.
LoopbackPath GainAndDelay() {
    LoopbackPath p;
    p.gain[0] = 0.5;
    p.gain[1] = 0.3;
    p.delayFrames[0] = 10;
    p.delayFrames[1] = 37;
    return p;
}

LoopbackPath Swapped() {
    LoopbackPath p;
    p.swapChannels = true;
    // With the channels swapped, the delay index still means the captured channel: the captured
    // right is the played left of 5 frames earlier.
    p.delayFrames[1] = 5;
    return p;
}

// Both played channels reach both captured ones, and the index is the captured channel. The gains
// add up to 0.75 and 0.8, so even two full-scale tones at their peaks stay below 32767 (0.8 *
// 32767 is about 26214) and the mix can't clip.
LoopbackPath Microphone() {
    LoopbackPath p;
    p.microphone = true;
    p.gainFromLeft[0] = 0.5;
    p.gainFromRight[0] = 0.25;
    p.gainFromLeft[1] = 0.2;
    p.gainFromRight[1] = 0.6;
    p.delayFromLeft[0] = 5;
    p.delayFromRight[0] = 120;
    p.delayFromLeft[1] = 300;
    p.delayFromRight[1] = 7;
    return p;
}

// VirtualLoop already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PathModel : public VirtualLoop, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathModel, CapturedBlocksArePlayedFramesThroughThePath) {
    const PathCase& c = GetParam();
    // The path is set before the devices open, so the first captured frame already goes through
    // it.
    VirtualLoopback().SetPath(c.device, c.path);
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, c.device);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    // Read before the clock is moved on, so sample k of block b belongs to frame start + b *
    // LogBlockFrames + k.
    const int64_t start = VirtualLoopback().Now();  // capture starts here
    Ticks(40);

    const auto blocks = LoggedBlocksOf(2);
    // A block takes five ticks, so 40 ticks make 8 blocks. The assertion also keeps blocks.back()
    // below from being called on an empty list.
    ASSERT_EQ(blocks.size(), 8u);
    const int64_t total = VirtualLoopback().Now();
    const std::vector<int16_t> history = Played(0, static_cast<int>(total));
    // A delay can reach back before playback began: at frame 100 a delay of 300 asks for frame
    // -200. That counts as silence and must not be used as an index into history.
    const Played2 played = [&](int ch, int64_t t) -> double {
        return t < 0 ? 0.0 : history[2 * t + ch];
    };
    int mismatches = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // Capture takes turns between two buffers, so the slots must run 0, 1, 0, 1 and so on; a
        // buffer lost or handed back twice would break the pattern.
        EXPECT_EQ(blocks[b]->slot, static_cast<int>(b % 2));
        for (int64_t k = 0; k < LogBlockFrames; ++k) {
            const int64_t t = start + static_cast<int64_t>(b) * LogBlockFrames + k;
            for (int ch = 0; ch < 2; ++ch) {
                // Halves round to the even number in the default rounding mode (1.5 and 2.5 both
                // give 2). The loopback has to round the same way, since the comparison allows no
                // tolerance.
                const double want = std::nearbyint(c.expected(played, ch, t));
                mismatches += blocks[b]->samples[2 * k + ch] != want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The latest block is also in source 2's sample arrays.
    EXPECT_EQ(TestEngine().samples.left[2][100], blocks.back()->samples[200]);
    // Sample 201 of the interleaved block is the right channel of frame 100.
    EXPECT_EQ(TestEngine().samples.right[2][100], blocks.back()->samples[201]);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathModel,
    ::testing::Values(PathCase{"Unity", 0, Unity(),
                               [](const Played2& p, int c, int64_t frame) { return p(c, frame); }},
                      PathCase{"GainAndDelay", 1, GainAndDelay(),
                               [](const Played2& p, int c, int64_t frame) {
                                   // At frame 1000 the captured left is 0.5 times the played left
                                   // of frame 990, and the captured right 0.3 times the played
                                   // right of frame 963.
                                   const double gain[2] = {0.5, 0.3};
                                   const int delay[2] = {10, 37};
                                   return gain[c] * p(c, frame - delay[c]);
                               }},
                      PathCase{"Swapped", 0, Swapped(),
                               [](const Played2& p, int c, int64_t frame) {
                                   return p(1 - c, frame - (c == 1 ? 5 : 0));
                               }},
                      PathCase{
                          "Microphone", 1, Microphone(),
                          [](const Played2& p, int c, int64_t frame) {
                              // At frame 1000 the captured left is 0.5 * left[995] + 0.25 *
                              // right[880], and the captured right 0.2 * left[700] + 0.6 *
                              // right[993].
                              const double fromLeft[2] = {0.5, 0.2}, fromRight[2] = {0.25, 0.6};
                              const int delayLeft[2] = {5, 300}, delayRight[2] = {120, 7};
                              return fromLeft[c] * p(0, frame - delayLeft[c]) +
                                     fromRight[c] * p(1, frame - delayRight[c]);
                          }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Compares with the generator's formula instead of the playback history, so an error that playback
// and history share would show here. No path is set: the test relies on device 0 starting with the
// default one.
TEST_F(VirtualLoop, UnityPathIsBitExactAgainstTheGenerator) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    const int64_t start = VirtualLoopback().Now();
    Ticks(20);
    const auto blocks = LoggedBlocksOf(2);
    ASSERT_EQ(blocks.size(), 4u);
    int mismatches = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int k = 0; k < LogBlockFrames; ++k) {
            const int64_t t = start + static_cast<int64_t>(b) * LogBlockFrames + k;
            mismatches += blocks[b]->samples[2 * k] != ExpectedSine(ToneLeftHz, t);
            mismatches += blocks[b]->samples[2 * k + 1] != ExpectedSine(ToneRightHz, t);
        }
    EXPECT_EQ(mismatches, 0);
    // Full level at the tone: the meter of source 2 reads the generator's level.
    EXPECT_NEAR(TestEngine().levels.left[2], 32767.0f, 2.0f);
    EXPECT_NEAR(TestEngine().levels.right[2], 32767.0f, 2.0f);
}

// ---- Filter: amplitude response at the tone ---------------------------------

struct FilterCase {
    const char* name;
    LoopbackPath::Filter filter;
    double cornerHz;
    double gain;  // expected |H| at ToneLeftHz
};

// First-order response on the prewarped frequency axis of the bilinear
// transform, w = tan(pi f / fs): the digital filter's exact magnitude.
double Warped(double f) { return std::tan(std::numbers::pi * f / 44100.0); }
// At the corner r is 1 and the gain sqrt(0.5). For 1000 Hz through a 100 Hz corner r is about
// 10.02, which gives 0.0993.
double LowPassGain(double f, double fc) {
    const double r = Warped(f) / Warped(fc);
    return 1.0 / std::sqrt(1.0 + r * r);
}
// The ratio is the low pass's turned over. For 1000 Hz below a 10000 Hz corner r is about 12.1 and
// the gain 0.082; without the warping it would be 0.0995, far outside the test's 1 %.
double HighPassGain(double f, double fc) {
    const double r = Warped(fc) / Warped(f);
    return 1.0 / std::sqrt(1.0 + r * r);
}

// Amplitude of the left channel at ToneLeftHz over one block (whole periods).
double ToneAmplitude(const LoggedBlock& block) {
    // Correlates the block with a cosine and a sine at the tone. Taking both makes the result
    // independent of phase, which the filter shifts.
    double re = 0.0, im = 0.0;
    for (int k = 0; k < LogBlockFrames; ++k) {
        const double angle = 2.0 * std::numbers::pi * ToneLeftHz * k / 44100.0;
        re += block.samples[2 * k] * std::cos(angle);
        im += block.samples[2 * k] * std::sin(angle);
    }
    // Over whole periods a tone of amplitude A leaves A * LogBlockFrames / 2 in the hypotenuse,
    // hence the factor 2.
    return 2.0 * std::hypot(re, im) / LogBlockFrames;
}

class FilterPath : public VirtualLoop, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterPath, ToneComesBackWithTheFirstOrderGain) {
    const FilterCase& c = GetParam();
    LoopbackPath path;
    path.filter = c.filter;
    path.cornerHz = c.cornerHz;
    VirtualLoopback().SetPath(0, path);
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    Ticks(20);
    const auto blocks = LoggedBlocksOf(2);
    // The third block is read below, so fewer than three must end the test here.
    ASSERT_GE(blocks.size(), 3u);
    // A later block: the filter has settled.
    EXPECT_NEAR(ToneAmplitude(*blocks[2]) / 32767.0, c.gain, 0.01 * c.gain);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterPath,
    ::testing::Values(
        FilterCase{"LowPassAtCorner", LoopbackPath::Filter::LowPass, 1000.0, std::sqrt(0.5)},
        FilterCase{"LowPassDecadeAbove", LoopbackPath::Filter::LowPass, 100.0,
                   LowPassGain(1000.0, 100.0)},
        FilterCase{"LowPassPassBand", LoopbackPath::Filter::LowPass, 10000.0,
                   LowPassGain(1000.0, 10000.0)},
        FilterCase{"HighPassAtCorner", LoopbackPath::Filter::HighPass, 1000.0, std::sqrt(0.5)},
        FilterCase{"HighPassDecadeBelow", LoopbackPath::Filter::HighPass, 10000.0,
                   HighPassGain(1000.0, 10000.0)},
        FilterCase{"HighPassPassBand", LoopbackPath::Filter::HighPass, 100.0,
                   HighPassGain(1000.0, 100.0)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- Noise --------------------------------------------------------------------

std::vector<int16_t> CaptureWithNoise(uint32_t seed) {
    // The fixture has already started the engine, so it is stopped first. Restarting gives each
    // capture the same beginning, without which two runs with one seed could not be compared. The
    // last engine started is left for TearDown to stop.
    StopEngine();
    StartVirtualEngine();
    LoopbackPath path;
    path.noiseAmplitude = 100.0;
    path.noiseSeed = seed;
    VirtualLoopback().SetPath(0, path);
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    Ticks(20);
    const auto blocks = LoggedBlocksOf(2);
    std::vector<int16_t> samples;
    for (const LoggedBlock* b : blocks)
        samples.insert(samples.end(), b->samples, b->samples + 2 * LogBlockFrames);
    return samples;
}

TEST_F(VirtualLoop, NoiseIsBoundedAndRepeatsWithItsSeed) {
    const std::vector<int16_t> first = CaptureWithNoise(7);
    ASSERT_EQ(first.size(), 4u * 2 * LogBlockFrames);
    double sumAbs = 0.0;
    int outside = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        // Two samples make a frame: sample 7 is the right channel of frame 3. Using i / 2 as the
        // generator's frame takes the capture to begin at frame 0.
        const int64_t t = static_cast<int64_t>(i / 2);
        const double clean = ExpectedSine(i % 2 == 0 ? ToneLeftHz : ToneRightHz, t);
        const double deviation = first[i] - clean;
        // One more than the noise's peak, to leave room for rounding. Where the sine is near 32767
        // the sum has to be clipped, which only brings the deviation down; wrapping round would
        // land far outside.
        outside += std::abs(deviation) > 101.0;
        sumAbs += std::abs(deviation);
    }
    EXPECT_EQ(outside, 0);
    // Uniform noise of peak 100 has a mean magnitude of 50.
    EXPECT_NEAR(sumAbs / first.size(), 50.0, 3.0);
    EXPECT_EQ(CaptureWithNoise(7), first);
    EXPECT_NE(CaptureWithNoise(8), first);
}

// ---- Volume -------------------------------------------------------------------

TEST_F(VirtualLoop, VolumeRoundTripsAndScalesWhatIsPlayed) {
    EXPECT_EQ(GetOutputVolume(TestEngine()), 0);  // closed
    SetOutputVolume(TestEngine(), 1000);          // closed: nothing happens
    OpenOutput(TestEngine(), 0);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 65535);
    // Two blocks were queued when the device opened, before this call. The check below starts at
    // frame 0, so they must come out scaled as well: the volume acts on what is played, not on
    // what is generated.
    SetOutputVolume(TestEngine(), 32768);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 32768);
    Ticks(5);
    const std::vector<int16_t> played = Played(0, 5 * TickFrames);
    int mismatches = 0;
    for (int64_t t = 0; t < 5 * TickFrames; ++t) {
        // At the sine's peak this is 32767 * 32768 / 65535 = 16383.75, played as 16384.
        const double scaled = std::nearbyint(ExpectedSine(ToneLeftHz, t) * 32768.0 / 65535.0);
        mismatches += played[2 * t] != scaled;
    }
    EXPECT_EQ(mismatches, 0);
    SetOutputVolume(TestEngine(), 70000);  // beyond the range: clipped to full volume
    EXPECT_EQ(GetOutputVolume(TestEngine()), 65535);
}

// The volume belongs to the device, as a system mixer's does: a reopened
// device plays at the volume it was left at, not at full scale.
TEST_F(VirtualLoop, VolumeIsKeptAcrossCloseAndReopen) {
    for (const int32_t volume : {0, 1234, 65535}) {
        OpenOutput(TestEngine(), 0);
        SetOutputVolume(TestEngine(), volume);
        CloseOutput(TestEngine());
        OpenOutput(TestEngine(), 0);
        ASSERT_TRUE(TestEngine().devices.outputOpen);
        EXPECT_EQ(GetOutputVolume(TestEngine()), volume);
        // The played history still holds the earlier rounds of this loop, so reading starts at the
        // frame where the device was reopened.
        const int64_t first = VirtualLoopback().Now();
        Ticks(5);
        const std::vector<int16_t> played = Played(first, 5 * TickFrames);
        int peak = 0;
        for (const int16_t sample : played) peak = std::max(peak, std::abs(int(sample)));
        // For volume 1234 the peak should be about 617. Volume 0 must give silence, which tells a
        // kept zero from a fall back to full volume.
        EXPECT_NEAR(peak, 32767.0 * volume / 65535.0, 1.0) << volume;
        CloseOutput(TestEngine());
    }
}

}  // namespace
