// Generator: sine values and phase carry, noise range and seeding, pulse
// positions, and the copy of the slot into source 1.
#include "dsp/generator.h"

#include "dsp_fixture.h"

#include <algorithm>
#include <vector>

using namespace tonalyx::dsp;

namespace {

using Generator = DspTest;

int16_t Left(const Engine& engine, int slot, int n) {
    return engine.samples.genBuffer[slot * engine.format.blockSamples + 2 * n];
}
int16_t Right(const Engine& engine, int slot, int n) {
    return engine.samples.genBuffer[slot * engine.format.blockSamples + 2 * n + 1];
}

TEST_F(Generator, FullScaleSineStartsWithTheKnownSamples) {
    engine.generator.freqLeft = 1000.0f;
    engine.generator.freqRight = 2000.0f;
    GenerateSineLocked(engine, 0);
    EXPECT_EQ(Left(engine, 0, 0), 0);
    EXPECT_EQ(Left(engine, 0, 1), 4653);
    EXPECT_EQ(Left(engine, 0, 2), 9211);
    EXPECT_EQ(Left(engine, 0, 3), 13583);
    EXPECT_EQ(Left(engine, 0, 11), 32767);
    EXPECT_EQ(Right(engine, 0, 1), 9211);  // the right channel runs at its own frequency
    const auto [lo, hi] = std::minmax_element(
        engine.samples.genBuffer, engine.samples.genBuffer + engine.format.blockSamples);
    EXPECT_EQ(*lo, -32767);
    EXPECT_EQ(*hi, 32767);
    EXPECT_EQ(engine.generator.phaseLeft, 0.0f);  // whole number of periods per block
    EXPECT_EQ(engine.generator.phaseRight, 0.0f);
}

// Every sample equals round(32767 sin(2 pi f n / 44100 + phase)) with halves to even.
TEST_F(Generator, SineSamplesFollowTheFormula) {
    engine.generator.freqLeft = 997.3f;
    engine.generator.phaseLeft = 0.7f;
    GenerateSineLocked(engine, 1);
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        const double angle = 2.0 * n * std::numbers::pi * double(997.3f) / 44100 + double(0.7f);
        ASSERT_EQ(Left(engine, 1, n), std::nearbyint(32767 * std::sin(angle))) << "frame " << n;
    }
}

// Repeating blocks (whole periods) are reused from the previous block; any
// change of frequency, phase or block length gives freshly computed samples.
// Every block of the sequence equals the formula sample for sample.
TEST_F(Generator, EveryBlockOfASequenceFollowsTheFormula) {
    struct Step {
        float left, right, phaseLeft;
        int frames;
    };
    const Step steps[] = {{1000, 2000, 0, 4410}, {1000, 2000, 0, 4410},     // repeat
                          {1000, 2010, 0, 4410}, {1000, 2010, 0.7f, 4410},  // one channel
                          {1005, 2010, 0, 4410}, {1005, 2010, 0, 4410},     // phase moves on
                          {1000, 2000, 0, 2205}, {1000, 2000, 0, 4410}};
    constexpr double Pi = std::numbers::pi;
    int step = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(step++);
        engine.format.blockFrames = st.frames;
        engine.format.blockSamples = 2 * st.frames;
        engine.generator.freqLeft = st.left;
        engine.generator.freqRight = st.right;
        if (st.phaseLeft != 0) engine.generator.phaseLeft = st.phaseLeft;
        const double phaseLeft = engine.generator.phaseLeft,
                     phaseRight = engine.generator.phaseRight;
        std::fill_n(engine.samples.genBuffer, engine.format.blockSamples, int16_t{123});
        GenerateSineLocked(engine, 0);
        for (int n = 0; n < engine.format.blockFrames; ++n) {
            const double left = 2.0 * n * Pi * double(st.left) / 44100 + phaseLeft;
            const double right = 2.0 * n * Pi * double(st.right) / 44100 + phaseRight;
            ASSERT_EQ(Left(engine, 0, n), std::nearbyint(32767 * std::sin(left))) << "frame " << n;
            ASSERT_EQ(Right(engine, 0, n), std::nearbyint(32767 * std::sin(right)))
                << "frame " << n;
        }
    }
}

struct PhaseCase {
    float freq, startPhase;
    double expectedPhase;  // after one block
};

// Runs one block per case with the same frequency and phase on both channels, so the two carried
// phases must also agree with each other.
class GeneratorPhase : public DspTestP<PhaseCase> {};

TEST_P(GeneratorPhase, CarriesTheFractionalPeriodToTheNextBlock) {
    const PhaseCase c = GetParam();
    engine.generator.freqLeft = engine.generator.freqRight = c.freq;
    engine.generator.phaseLeft = engine.generator.phaseRight = c.startPhase;
    GenerateSineLocked(engine, 0);
    EXPECT_EQ(engine.generator.phaseLeft, static_cast<float>(c.expectedPhase));
    EXPECT_EQ(engine.generator.phaseRight, engine.generator.phaseLeft);
}

constexpr double Pi = std::numbers::pi;
// The carry is the fraction of a period left after 0.1 s, times 2 pi, plus the starting phase.
// 1005 Hz gives 100.5 periods and so pi; starting at 6.0 the sum is 9.14, which one turn less
// brings to 2.86.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorPhase,
    testing::Values(PhaseCase{1000.0f, 0.0f, 0.0},                // whole periods
                    PhaseCase{1005.0f, 0.0f, Pi},                 // half a period more
                    PhaseCase{-1005.0f, 0.0f, Pi},                // frac is negative: -pi + 2 pi
                    PhaseCase{10.5f, 0.0f, 2 * Pi*(1.05 - 1.0)},  // 1.05 periods
                    PhaseCase{1005.0f, 6.0f,
                              double(6.0f) + Pi - 2 * Pi}));  // reduced into [0, 2 pi)

// 1005 Hz: frame 0 of the next block continues the sine of the last block.
TEST_F(Generator, SineContinuesAcrossBlocks) {
    engine.generator.freqLeft = 1005.0f;
    std::vector<int16_t> joined;
    for (int block = 0; block < 3; ++block) {
        GenerateSineLocked(engine, 0);
        for (int n = 0; n < engine.format.blockFrames; ++n) joined.push_back(Left(engine, 0, n));
    }
    for (size_t n = 0; n < joined.size(); ++n) {
        const double ideal = 32767 * std::sin(2 * Pi * 1005.0 * double(n) / 44100);
        ASSERT_NEAR(joined[n], ideal, 1.0) << "sample " << n;
    }
}

// The phase the carry reached after 24 h at 1005 Hz while it was kept as an
// unreduced float: about 2.7e6 rad, where a float steps by 0.25 rad.
float PhaseAfterADayUnreduced() {
    float phase = 0.0f;
    // Ten blocks a second for a day make 864000 additions. The sum is rounded to float at each
    // one, so it can't be replaced by a single product: once the float step is 0.25, adding pi
    // moves the phase by 3.25.
    for (int block = 0; block < 24 * 3600 * 10; ++block)
        phase = static_cast<float>(phase + Pi);  // each block adds half a turn
    return phase;
}

// Starting from that phase, the next blocks continue the sine of the first
// one sample by sample within 1 unit, as they do from phase 0, and the
// carried phase stays within one turn.
TEST_F(Generator, SineStaysContinuousAfterADayAtTheBlockBoundary) {
    for (const float start : {0.0f, PhaseAfterADayUnreduced()}) {
        engine.generator.freqLeft = 1005.0f;
        engine.generator.phaseLeft = start;
        std::vector<int16_t> joined;
        for (int block = 0; block < 4; ++block) {
            GenerateSineLocked(engine, 0);
            for (int n = 0; n < engine.format.blockFrames; ++n)
                joined.push_back(Left(engine, 0, n));
            ASSERT_GE(engine.generator.phaseLeft, 0.0f);
            ASSERT_LT(engine.generator.phaseLeft, 2 * Pi);
        }
        for (size_t n = 0; n < joined.size(); ++n) {
            const long double angle =
                2 * std::numbers::pi_v<long double> * 1005.0L * n / 44100 + start;
            ASSERT_NEAR(joined[n], 32767 * std::sin(angle), 1.0)
                << "from phase " << start << ", sample " << n;
        }
    }
}

// Odd frequencies over many blocks: the phase never leaves [0, 2 pi).
TEST_F(Generator, CarriedPhaseStaysWithinOneTurn) {
    for (const float freq : {1507.0f, 12.3f, -733.3f, 19999.9f}) {
        engine.generator.freqLeft = engine.generator.freqRight = freq;
        engine.generator.phaseLeft = engine.generator.phaseRight = 0.0f;
        for (int block = 0; block < 500; ++block) {
            GenerateSineLocked(engine, 0);
            ASSERT_GE(engine.generator.phaseLeft, 0.0f) << freq;
            ASSERT_LT(engine.generator.phaseLeft, 2 * Pi) << freq;
        }
    }
}

TEST_F(Generator, ZeroFrequencyHoldsTheSineOfThePhase) {
    engine.generator.freqLeft = 0.0f;
    engine.generator.phaseLeft = 0.5f;
    GenerateSineLocked(engine, 0);
    const int16_t expected = static_cast<int16_t>(std::nearbyint(32767 * std::sin(double(0.5f))));
    for (int n = 0; n < engine.format.blockFrames; ++n) ASSERT_EQ(Left(engine, 0, n), expected);
    EXPECT_EQ(engine.generator.phaseLeft, 0.5f);
    engine.generator.phaseLeft = 0.0f;
    GenerateSineLocked(engine, 0);
    for (int n = 0; n < engine.format.blockFrames; ++n) ASSERT_EQ(Left(engine, 0, n), 0);
}

TEST_F(Generator, NoiseCoversItsRangeAndNeverFullScale) {
    engine.generator.waveSine = false;
    engine.generator.waveNoise = true;
    SeedNoise(engine, 7);
    int lo = 0, hi = 0;
    double sum = 0;
    constexpr int Blocks = 200;  // 1.76 million draws: each value about 27 times
    for (int block = 0; block < Blocks; ++block) {
        GenerateBlockLocked(engine, block % 2);
        for (int i = 0; i < engine.format.blockSamples; ++i) {
            const int v = engine.samples.genBuffer[(block % 2) * engine.format.blockSamples + i];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
    }
    EXPECT_EQ(lo, -32767);
    EXPECT_EQ(hi, 32766);
    EXPECT_NEAR(sum / (Blocks * engine.format.blockSamples), -0.5,
                50.0);  // mean of -32767..32766
}

TEST_F(Generator, NoiseRepeatsForOneSeedAndDiffersForAnother) {
    engine.generator.waveSine = false;
    engine.generator.waveNoise = true;
    auto block = [this](uint32_t seed) {
        SeedNoise(engine, seed);
        GenerateBlockLocked(engine, 0);
        return std::vector<int16_t>(engine.samples.genBuffer,
                                    engine.samples.genBuffer + engine.format.blockSamples);
    };
    const auto a = block(1), b = block(1), c = block(2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(std::vector<int16_t>(a.begin(), a.begin() + 10),
              std::vector<int16_t>(a.begin() + 10, a.begin() + 20));
}

// The frame bounds are inclusive: first is 441 + shift on the left and 1323 + shift on the right,
// and last is first + width - 1. The shift is shared by both channels, the width is not.
struct PulseCase {
    int shift, widthLeft, widthRight;
    int leftFirst, leftLast, rightFirst, rightLast;  // frames holding 32767
};

class GeneratorPulses : public DspTestP<PulseCase> {};

TEST_P(GeneratorPulses, OnePulsePerChannelAtTheShiftedPlaces) {
    const PulseCase c = GetParam();
    engine.generator.waveSine = false;
    engine.generator.wavePulse = true;
    engine.generator.pulseShift = c.shift;
    engine.generator.pulseWidthLeft = c.widthLeft;
    engine.generator.pulseWidthRight = c.widthRight;
    std::fill(engine.samples.genBuffer, engine.samples.genBuffer + engine.format.blockSamples,
              int16_t{-5});  // leftovers must go
    GenerateBlockLocked(engine, 0);
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        const bool inLeft = n >= c.leftFirst && n <= c.leftLast;
        const bool inRight = n >= c.rightFirst && n <= c.rightLast;
        ASSERT_EQ(Left(engine, 0, n), inLeft ? 32767 : 0) << "frame " << n;
        ASSERT_EQ(Right(engine, 0, n), inRight ? 32767 : 0) << "frame " << n;
    }
}

// In the second case 441 + 2205 = 2646 is the first left frame, and 20 frames end at 2665; the
// right pulse starts 882 frames later.
INSTANTIATE_TEST_SUITE_P(Cases, GeneratorPulses,
                         testing::Values(PulseCase{0, 1, 1, 441, 441, 1323, 1323},
                                         PulseCase{2205, 20, 20, 2646, 2665, 3528, 3547},
                                         PulseCase{100, 3, 7, 541, 543, 1423, 1429}));

TEST_F(Generator, BlockInSlotOneLeavesSlotZeroAndFeedsSourceOne) {
    engine.generator.freqLeft = 1000.0f;
    engine.generator.freqRight = 1234.0f;
    std::fill(engine.samples.genBuffer, engine.samples.genBuffer + engine.format.blockSamples,
              int16_t{77});
    std::fill(std::begin(engine.samples.left[2]), std::end(engine.samples.left[2]), int16_t{55});
    GenerateBlockLocked(engine, 1);
    EXPECT_TRUE(std::all_of(engine.samples.genBuffer,
                            engine.samples.genBuffer + engine.format.blockSamples,
                            [](int16_t v) { return v == 77; }));
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        ASSERT_EQ(engine.samples.left[1][n], Left(engine, 1, n));
        ASSERT_EQ(engine.samples.right[1][n], Right(engine, 1, n));
    }
    EXPECT_EQ(engine.samples.left[1][11], 32767);
    EXPECT_EQ(engine.samples.left[2][0], 55);  // source 2 is not the generator's
    EXPECT_EQ(engine.samples.genBuffer[2 * engine.format.blockSamples],
              0);  // nothing past slot 1
}

}  // namespace
