// The glitch hunt's detector on short made-up recordings whose faults are
// known: drops, inserts, level steps and clicks of many sizes; faults close
// together (re-lock); any rate, tone and channel count; long gaps, a lost
// tone, a tone that comes late, a fault open at the end.
#include "glitch_tone.h"

#include <gtest/gtest.h>

using namespace tonalyx::measurements;
using tonalyx::audio::FaultKind;
using tonalyx::audio::FaultList;

namespace {

ToneShape NoisyStereo() {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    shape.ppm[0] = 40.0;
    shape.ppm[1] = 40.0;
    return shape;
}

// One fault at 1.3 s of a 3 s recording.
FaultList OneFault(FaultKind kind, double size, uint32_t channels = ~0u) {
    FaultList faults;
    faults.Add({kind, 1.3, size, channels});
    return faults;
}

struct SizeCase {
    FaultKind kind;
    double size;
};

class GlitchSizes : public ::testing::TestWithParam<SizeCase> {};

}  // namespace

// Each size is named and measured: drops and inserts to the frame (a period
// and its neighbours included: the tone is not a whole number of frames per
// period, so even those move its phase), level steps to 0.02 dB, clicks to
// 0.5 dB, from just above the noise to near full scale.
TEST_P(GlitchSizes, OneFaultIsFoundOnceWithItsSize) {
    const SizeCase c = GetParam();
    const FaultList faults = OneFault(c.kind, c.size);
    const ToneShape shape = NoisyStereo();
    ExpectFaultsFound(faults, HuntTone(shape, faults, 3.0), shape);
}

INSTANTIATE_TEST_SUITE_P(
    DropsAndInserts, GlitchSizes,
    ::testing::Values(SizeCase{FaultKind::Drop, 1}, SizeCase{FaultKind::Drop, 2},
                      SizeCase{FaultKind::Drop, 5}, SizeCase{FaultKind::Drop, 47},
                      SizeCase{FaultKind::Drop, 48}, SizeCase{FaultKind::Drop, 49},
                      SizeCase{FaultKind::Drop, 256}, SizeCase{FaultKind::Drop, 4096},
                      SizeCase{FaultKind::Insert, 1}, SizeCase{FaultKind::Insert, 24},
                      SizeCase{FaultKind::Insert, 48}, SizeCase{FaultKind::Insert, 96},
                      SizeCase{FaultKind::Insert, 1023}, SizeCase{FaultKind::Insert, 2048}));

INSTANTIATE_TEST_SUITE_P(
    LevelStepsAndClicks, GlitchSizes,
    ::testing::Values(SizeCase{FaultKind::Level, -0.05}, SizeCase{FaultKind::Level, 0.05},
                      SizeCase{FaultKind::Level, -0.5}, SizeCase{FaultKind::Level, 3},
                      SizeCase{FaultKind::Level, -20}, SizeCase{FaultKind::Level, 5.5},
                      SizeCase{FaultKind::Click, -66}, SizeCase{FaultKind::Click, -46},
                      SizeCase{FaultKind::Click, -26}, SizeCase{FaultKind::Click, -12}));

INSTANTIATE_TEST_SUITE_P(Gaps, GlitchSizes,
                         ::testing::Values(SizeCase{FaultKind::Gap, 2}, SizeCase{FaultKind::Gap, 7},
                                           SizeCase{FaultKind::Gap, 100},
                                           SizeCase{FaultKind::Gap, 9600}));

// Faults six periods apart (about 6 ms): each is measured and the model locks
// on again in time for the next, so every one is found once.
TEST(GlitchDetector, RelocksBetweenFaultsSixPeriodsApart) {
    const ToneShape shape = NoisyStereo();
    const double apart = 6.0 / shape.hz;
    const FaultKind kinds[] = {FaultKind::Drop,  FaultKind::Click, FaultKind::Insert,
                               FaultKind::Level, FaultKind::Gap,   FaultKind::Drop};
    const double sizes[] = {3, -30, 2, -2, 20, 1};
    FaultList faults;
    for (int i = 0; i < 6; ++i) faults.Add({kinds[i], 1.0 + i * apart, sizes[i]});
    ExpectFaultsFound(faults, HuntTone(shape, faults, 2.0), shape);
}

struct FormatCase {
    double rate;
    double hz;
    int channels;
};

class GlitchFormats : public ::testing::TestWithParam<FormatCase> {};

// Any rate, each offered tone, 1 to 8 channels: a fault of every kind, the
// gaps, clicks and level steps on single channels, found as anywhere else.
TEST_P(GlitchFormats, FaultsAreFoundAtEveryRateToneAndChannelCount) {
    const FormatCase c = GetParam();
    ToneShape shape;
    shape.rate = c.rate;
    shape.hz = c.hz;
    shape.channels = c.channels;
    shape.noiseDbfs = -90.0;
    for (int ch = 0; ch < c.channels; ++ch) shape.ppm[ch] = -60.0;
    const uint32_t last = 1u << (c.channels - 1);
    FaultList faults;
    faults.Add({FaultKind::Drop, 1.0, 7});
    faults.Add({FaultKind::Gap, 1.5, 12, last});
    faults.Add({FaultKind::Click, 2.0, -30, 1});
    faults.Add({FaultKind::Insert, 2.5, 3});
    faults.Add({FaultKind::Level, 3.0, -1.5, last});
    ExpectFaultsFound(faults, HuntTone(shape, faults, 3.5, static_cast<int>(c.rate / 50)), shape);
}

INSTANTIATE_TEST_SUITE_P(RatesTonesChannels, GlitchFormats,
                         ::testing::Values(FormatCase{44100, 997, 1}, FormatCase{44100, 599, 2},
                                           FormatCase{48000, 821, 3}, FormatCase{96000, 997, 2},
                                           FormatCase{96000, 599, 8}, FormatCase{48000, 997, 8}));

// A float recording with no noise at all: the threshold rests on the tone's
// level (thresholdDb), and a clean tone gives nothing while a small fault is
// still found.
TEST(GlitchDetector, NoiselessFloatToneHasOnlyItsFault) {
    ToneShape shape;
    shape.round16 = false;
    shape.ppm[0] = shape.ppm[1] = 10.0;
    const FaultList faults = OneFault(FaultKind::Level, -0.01);
    ExpectFaultsFound(faults, HuntTone(shape, faults, 3.0), shape);
    EXPECT_TRUE(HuntTone(shape, {}, 10.0).empty());
}

// Two seconds of silence, far longer than the history the hunt keeps: one gap
// of the right length, and the hunt goes on finding faults after it.
TEST(GlitchDetector, LongGapIsOneEvent) {
    const ToneShape shape = NoisyStereo();
    FaultList faults;
    faults.Add({FaultKind::Gap, 1.0, 48000});  // the injector's longest
    faults.Add({FaultKind::Gap, 2.0, 48000});  // right after it: 2 s of silence
    const auto found = HuntTone(shape, faults, 4.5);
    ASSERT_EQ(found.size(), 1u) << Listed(found);
    EXPECT_EQ(found[0].kind, GlitchKind::Gap);
    EXPECT_NEAR(static_cast<double>(found[0].frame), 48000.0, 1.0);
    EXPECT_NEAR(static_cast<double>(found[0].frames), 96000.0, 1.0);

    faults.Add({FaultKind::Click, 3.5, -30});
    const auto withClick = HuntTone(shape, faults, 4.5);
    ASSERT_EQ(withClick.size(), 2u) << Listed(withClick);
    EXPECT_EQ(withClick[1].kind, GlitchKind::Click);
    EXPECT_NEAR(static_cast<double>(withClick[1].frame), 3.5 * 48000, 1.0);
}

// A gap still open when the input ends is reported, as far as it went.
TEST(GlitchDetector, GapOpenAtTheEndIsReported) {
    const ToneShape shape = NoisyStereo();
    const auto found = HuntTone(shape, OneFault(FaultKind::Gap, 48000), 2.0);
    ASSERT_EQ(found.size(), 1u) << Listed(found);
    EXPECT_EQ(found[0].kind, GlitchKind::Gap);
    EXPECT_NEAR(static_cast<double>(found[0].frame), 1.3 * 48000, 1.0);
    EXPECT_NEAR(static_cast<double>(found[0].frames), 0.7 * 48000, 1.0);
}

// The recording starts with a second of silence, then the tone: the hunt
// locks on when the tone comes, and reports nothing about its arrival.
TEST(GlitchDetector, LateToneIsLockedOntoWithoutAnEvent) {
    ToneShape shape = NoisyStereo();
    FaultList faults;
    faults.Add({FaultKind::Gap, 0.0, 48000});  // only the noise for a second
    faults.Add({FaultKind::Drop, 2.0, 5});
    EventLog log;
    GlitchSettings settings;
    GlitchHunt hunt(settings, log);
    ToneRecording tone(shape, faults);
    std::vector<float> block(2 * 4800);
    for (int k = 0; k < 10; ++k) {
        tone.Next(block.data(), 4800);
        hunt.Feed(block.data(), 4800);
    }
    EXPECT_FALSE(hunt.Progress().channel[0].locked);
    for (int k = 0; k < 20; ++k) {
        tone.Next(block.data(), 4800);
        hunt.Feed(block.data(), 4800);
    }
    hunt.Finish();
    ASSERT_EQ(log.events.size(), 1u) << Listed(log.events);
    EXPECT_EQ(log.events[0].kind, GlitchKind::Drop);
    EXPECT_EQ(log.events[0].frames, 5);
}

// The tone gives way to another frequency for a second: one "lost tone"
// event, and the hunt locks on afresh when the tone is back (a later fault
// is found).
TEST(GlitchDetector, ForeignSoundIsOneLostToneEvent) {
    ToneShape shape = NoisyStereo();
    shape.channels = 1;
    ToneShape other = shape;
    other.hz = 1234.5;
    ToneRecording tone(shape), foreign(other);
    EventLog log;
    GlitchSettings settings;
    settings.channels = 1;
    GlitchHunt hunt(settings, log);
    std::vector<float> block(4800), ignored(4800);
    for (int k = 0; k < 40; ++k) {
        tone.Next(block.data(), 4800);
        if (k >= 10 && k < 20) foreign.Next(block.data(), 4800);  // 1 s to 2 s
        if (k == 30) block[100] += 0.1f;                          // a click at 3.0021 s
        hunt.Feed(block.data(), 4800);
    }
    hunt.Finish();
    ASSERT_EQ(log.events.size(), 2u) << Listed(log.events);
    EXPECT_EQ(log.events[0].kind, GlitchKind::LostTone);
    EXPECT_NEAR(static_cast<double>(log.events[0].frame), 48000.0, 48.0);
    EXPECT_EQ(log.events[1].kind, GlitchKind::Click);
    EXPECT_EQ(log.events[1].frame, 30 * 4800 + 100);
}

// A tone off its nominal frequency by up to 0.5 % (a clock far off, a rate
// converted a little) is locked onto and followed at its own frequency.
TEST(GlitchDetector, ToneOffItsNominalFrequencyIsFollowed) {
    for (const double ppm : {-5000.0, 4000.0}) {
        ToneShape shape = NoisyStereo();
        shape.ppm[0] = shape.ppm[1] = ppm;
        GlitchProgress progress;
        const FaultList faults = OneFault(FaultKind::Drop, 2);
        ExpectFaultsFound(faults, HuntTone(shape, faults, 3.0, PumpBlockFrames, {}, &progress),
                          shape);
        EXPECT_NEAR(progress.channel[0].frequencyHz, 997.0 * (1 + ppm * 1e-6), 0.01) << ppm;
    }
}
