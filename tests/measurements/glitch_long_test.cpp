// The glitch hunt's detector over hours of made-up recording (slow: about a
// minute in the release build; skipped in an unoptimised one): 20 faults of
// every kind in an hour all found, placed and named; nothing found in eight
// clean hours with noise and clock drift.
#include "glitch_tone.h"

#include <gtest/gtest.h>

#include <string>

using namespace tonalyx::measurements;
using tonalyx::audio::FaultKind;
using tonalyx::audio::FaultList;

namespace {

void SkipUnlessOptimised() {
#ifndef NDEBUG
    GTEST_SKIP() << "hours of sound take too long unoptimised; run the release build";
#endif
}

}  // namespace

// 20 faults, four of each kind in several sizes, some on one channel only,
// over an hour of a 48 kHz stereo recording with noise and drift.
TEST(GlitchDetectorHours, FindsTwentyFaultsOfEveryKindInAnHour) {
    SkipUnlessOptimised();
    struct Fault {
        FaultKind kind;
        double size;
        uint32_t channels;
    };
    const Fault table[] = {
        {FaultKind::Drop, 1, 3},    {FaultKind::Insert, 1, 3},    {FaultKind::Gap, 10, 3},
        {FaultKind::Click, -20, 3}, {FaultKind::Level, -1, 3},    {FaultKind::Drop, 3, 3},
        {FaultKind::Insert, 2, 3},  {FaultKind::Gap, 3, 1},       {FaultKind::Click, -60, 2},
        {FaultKind::Level, 0.5, 1}, {FaultKind::Drop, 48, 3},     {FaultKind::Insert, 64, 3},
        {FaultKind::Gap, 2400, 3},  {FaultKind::Click, -6, 1},    {FaultKind::Level, -6, 3},
        {FaultKind::Drop, 1024, 3}, {FaultKind::Insert, 1000, 3}, {FaultKind::Gap, 128, 2},
        {FaultKind::Click, -40, 3}, {FaultKind::Level, -0.1, 2},
    };
    FaultList faults;
    for (int i = 0; i < 20; ++i)
        faults.Add({table[i].kind, 90.0 + 175.37 * i, table[i].size, table[i].channels});
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    shape.ppm[0] = shape.ppm[1] = 30.0;
    const auto found = HuntTone(shape, faults, 3600.0, PumpBlockFrames);
    ExpectFaultsFound(faults, found, shape);
}

// Eight hours of clean tone with noise at -90 dBFS, one channel's clock 100
// ppm fast and the other's 100 ppm slow: nothing is found, and the largest
// residual stays well under the threshold. (The noise comes from a table of a
// million Gaussian samples, read from random places with alternating signs:
// its peaks reach about 5 sigma, where eight hours of true Gaussian noise
// would reach about 6.3; the threshold stands at 10 sigma.)
TEST(GlitchDetectorHours, FindsNothingInEightCleanHoursWithNoiseAndDrift) {
    SkipUnlessOptimised();
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    shape.ppm[0] = 100.0;
    shape.ppm[1] = -100.0;
    GlitchProgress progress;
    const auto found = HuntTone(shape, {}, 8 * 3600.0, PumpBlockFrames, {}, &progress);
    EXPECT_TRUE(found.empty()) << Listed(found);
    for (int c = 0; c < 2; ++c) {
        const ChannelProgress& ch = progress.channel[c];
        const double margin = ch.thresholdDbfs - ch.worstCleanResidualDbfs;
        RecordProperty("margin_db_channel_" + std::to_string(c), std::to_string(margin));
        EXPECT_GT(margin, 4.0) << "channel " << c;
        EXPECT_NEAR(ch.frequencyHz, 997.0 * (1 + shape.ppm[c] * 1e-6), 0.001);
    }
}
