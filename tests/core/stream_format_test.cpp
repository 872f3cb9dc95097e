// The block format at each rate the engine runs at: the numbers at 44100 Hz
// stay those the program has always used, the others follow the same rules.
#include "core/engine.h"
#include "support/test_engine.h"
#include "core/stream_format.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx;

namespace {

struct RateCase {
    uint32_t rate;
    int32_t blockFrames;
    double binWidth;  // as the decimal constant, compared exactly
    int64_t binWidthTenThousandths;
    int32_t maxBin;
    double msPerSample;  // as the decimal constant, compared exactly
};

class FormatAtRate : public testing::TestWithParam<RateCase> {};

TEST_P(FormatAtRate, FollowsTheRateByItsRules) {
    const RateCase& c = GetParam();
    const tonalyx::StreamFormat f = tonalyx::FormatAtRate(c.rate);
    EXPECT_EQ(f.sampleRate, c.rate);
    EXPECT_EQ(f.blockFrames, c.blockFrames);
    EXPECT_EQ(f.blockSamples, 2 * c.blockFrames);
    EXPECT_EQ(f.binWidth, c.binWidth);
    EXPECT_EQ(f.binWidthTenThousandths, c.binWidthTenThousandths);
    EXPECT_EQ(f.maxBin, c.maxBin);
    EXPECT_EQ(f.msPerSample, c.msPerSample);
    // The rules themselves, against an independent reckoning: the cut bin
    // width lies within 0.0001 Hz below rate / 4096, the highest bin is the
    // first at or above 20 kHz, the sample length within 1e-7 ms below
    // 1000 / rate.
    const double exact = c.rate / 4096.0;
    EXPECT_LE(f.binWidth, exact);
    EXPECT_GT(f.binWidth, exact - 1e-4);
    EXPECT_GE(f.maxBin * f.binWidth, 20000.0);
    EXPECT_LT((f.maxBin - 1) * f.binWidth, 20000.0);
    EXPECT_LE(f.msPerSample, 1000.0 / c.rate);
    EXPECT_GT(f.msPerSample, 1000.0 / c.rate - 1e-7);
    EXPECT_TRUE(tonalyx::IsSupportedRate(c.rate));
}

INSTANTIATE_TEST_SUITE_P(Rates, FormatAtRate,
                         testing::Values(RateCase{44100, 4410, 10.7666, 107666, 1858, 0.0226757},
                                         RateCase{48000, 4800, 11.7187, 117187, 1707, 0.0208333},
                                         RateCase{88200, 8820, 21.5332, 215332, 929, 0.0113378},
                                         RateCase{96000, 9600, 23.4375, 234375, 854, 0.0104166}),
                         [](const testing::TestParamInfo<RateCase>& testCase) {
                             return std::to_string(testCase.param.rate);
                         });

TEST(FormatAtRate, TheStartFormatIsThe44100HzOneAndOtherRatesAreRefused) {
    const tonalyx::StreamFormat start = tonalyx::StartFormat();
    EXPECT_EQ(start.sampleRate, 44100u);
    EXPECT_EQ(start.blockFrames, 4410);
    EXPECT_EQ(start.blockSamples, 8820);
    EXPECT_EQ(start.maxBin, 1858);
    EXPECT_EQ(start.binWidth, BinWidth);
    for (const uint32_t rate : {0u, 22050u, 32000u, 44101u, 176400u, 192000u})
        EXPECT_FALSE(tonalyx::IsSupportedRate(rate)) << rate;
    EXPECT_EQ(tonalyx::SupportedRatesText(), QStringLiteral("44100, 48000, 88200 or 96000"));
    EXPECT_EQ(tonalyx::FormatAtRate(0).sampleRate, 0u);
}

// A change of rate leaves nothing of the old rate's blocks and bins behind;
// the same rate again changes nothing.
TEST(SetStreamRate, ClearsTheRowsOfAnotherRateOnly) {
    tonalyx::ClearEngine(TestEngine());
    tonalyx::SetStartValues(TestEngine());
    Engine& engine = TestEngine();
    engine.samples.left[2][100] = 123;
    engine.spectra.right[1][93] = 32000.0f;
    engine.spectra.average[2][1][50] = 7.0f;
    engine.spectra.averageCount = 12;
    engine.levels.left[2] = 1000.0f;

    tonalyx::SetStreamRate(engine, 44100);
    EXPECT_EQ(engine.samples.left[2][100], 123);
    EXPECT_EQ(engine.spectra.averageCount, 12u);

    tonalyx::SetStreamRate(engine, 96000);
    EXPECT_EQ(engine.format.blockFrames, 9600);
    EXPECT_EQ(engine.format.maxBin, 854);
    EXPECT_EQ(engine.samples.left[2][100], 0);
    EXPECT_EQ(engine.spectra.right[1][93], 0.0f);
    EXPECT_EQ(engine.spectra.average[2][1][50], 0.0f);
    EXPECT_EQ(engine.spectra.averageCount, 0u);
    // A tone level is an amplitude at a frequency, whatever the rate.
    EXPECT_EQ(engine.levels.left[2], 1000.0f);
    tonalyx::ClearEngine(TestEngine());
}

}  // namespace
