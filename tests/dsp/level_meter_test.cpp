// Tone level meter: levels and dB of known tones, the floor, and the
// independence of channels and sources.
#include "dsp/level_meter.h"
#include "dsp/generator.h"

#include "dsp_fixture.h"

using namespace tonalyx;
using namespace tonalyx::dsp;

namespace {

using LevelMeter = DspTest;
constexpr double Pi = std::numbers::pi;

TEST_F(LevelMeter, DbFormHitsItsEndPoints) {
    EXPECT_NEAR(ToneLevelDb(32767.0f), -0.0002, 5e-5);
    EXPECT_NEAR(ToneLevelDb(LevelFloor), -120.0003, 5e-5);
    // Below the floor a level is raised to it; above it, it is kept.
    EXPECT_EQ(ToneLevelDb(0.0f), ToneLevelDb(LevelFloor));
    EXPECT_EQ(ToneLevelDb(0.5f * LevelFloor), ToneLevelDb(LevelFloor));
    EXPECT_NEAR(ToneLevelDb(2.0f * LevelFloor), -120.0003 + 6.0206, 1e-4);
}

struct GeneratedCase {
    float genFreq, measureFreq;
    double level, levelTolerance;  // expected LevelLeft
    double maxDb;                  // LevelDbLeft at most this
};

class LevelMeterGenerated : public DspTestP<GeneratedCase> {};

// A full-scale generator block (phase 0) measured at some frequency.
TEST_P(LevelMeterGenerated, ReadsTheGeneratorTone) {
    const GeneratedCase c = GetParam();
    engine.generator.freqLeft = engine.generator.freqRight = c.genFreq;
    GenerateBlockLocked(engine, 0);
    engine.generator.freqLeft = engine.generator.freqRight = c.measureFreq;
    MeasureToneLevelsLocked(engine, 1);
    EXPECT_NEAR(engine.levels.left[1], c.level, c.levelTolerance);
    EXPECT_EQ(engine.levels.right[1], engine.levels.left[1]);
    EXPECT_LE(engine.levels.dbLeft[1], c.maxDb);
    EXPECT_EQ(engine.levels.dbLeft[1], ToneLevelDb(engine.levels.left[1]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelMeterGenerated,
    testing::Values(GeneratedCase{1000, 1000, 32766.9, 0.1, 0.0},
                    GeneratedCase{10, 10, 32766.9, 0.1, 0.0},
                    GeneratedCase{20000, 20000, 32766.9, 0.1, 0.0},
                    GeneratedCase{1005, 1005, 32767.0, 0.1, 0.0},       // not a multiple of 10 Hz
                    GeneratedCase{2000, 1000, 0.032767, 1e-7, -120.0},  // other multiple: floor
                    GeneratedCase{1000, 1010, 0.0, 32767 * 1.8e-6, -115.0},
                    GeneratedCase{10, 20000, 0.0, 32767 * 1.8e-6, -115.0}));

TEST_F(LevelMeter, FullScaleToneIsNearZeroDb) {
    engine.generator.freqLeft = engine.generator.freqRight = 1000.0f;
    GenerateBlockLocked(engine, 0);
    MeasureToneLevelsLocked(engine, 1);
    EXPECT_NEAR(engine.levels.dbLeft[1], -0.0002, 1e-4);
}

TEST_F(LevelMeter, SilenceReadsTheFloor) {
    MeasureToneLevelsLocked(engine, 2);
    EXPECT_EQ(engine.levels.left[2], LevelFloor);
    EXPECT_EQ(engine.levels.right[2], LevelFloor);
    EXPECT_NEAR(engine.levels.dbLeft[2], -120.0003, 1e-4);
    EXPECT_NEAR(engine.levels.dbRight[2], -120.0003, 1e-4);
}

struct AmplitudeCase {
    double amplitude, phase, db;
};

class LevelMeterAmplitude : public DspTestP<AmplitudeCase> {};

TEST_P(LevelMeterAmplitude, ReadsTheAmplitudeInDb) {
    const AmplitudeCase c = GetParam();
    engine.generator.freqLeft = engine.generator.freqRight = 440.0f;
    FillSource(engine, 2,
               [&](int n) { return c.amplitude * std::sin(2 * Pi * 440 * n / 44100 + c.phase); });
    MeasureToneLevelsLocked(engine, 2);
    EXPECT_NEAR(engine.levels.left[2], c.amplitude, 0.1);
    EXPECT_NEAR(engine.levels.dbLeft[2], c.db, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelMeterAmplitude,
                         testing::Values(AmplitudeCase{16384, 0.0, -6.02},
                                         AmplitudeCase{16384, 1.3, -6.02},  // any phase
                                         AmplitudeCase{3277, 0.0, -20.0},
                                         AmplitudeCase{327.67, 2.0, -40.0}));

TEST_F(LevelMeter, ChannelsAndSourcesAreIndependent) {
    engine.generator.freqLeft = 1000.0f;
    engine.generator.freqRight = 2000.0f;
    GenerateBlockLocked(engine, 0);
    engine.levels.left[2] = 5.0f;
    engine.levels.dbRight[2] = -7.0f;
    MeasureToneLevelsLocked(engine, 1);
    EXPECT_NEAR(engine.levels.left[1], 32766.9, 0.1);
    EXPECT_NEAR(engine.levels.right[1], 32766.9, 0.1);
    EXPECT_EQ(engine.levels.left[2], 5.0f);
    EXPECT_EQ(engine.levels.dbRight[2], -7.0f);

    engine.generator.freqRight = 3000.0f;  // the right channel's tone is no longer measured
    MeasureToneLevelsLocked(engine, 1);
    EXPECT_NEAR(engine.levels.left[1], 32766.9, 0.1);
    EXPECT_EQ(engine.levels.right[1], LevelFloor);
}

// The per-frame sum as a direct computation, sin and cos called for every frame.
float DirectToneLevel(const Engine& engine, const int16_t* row, double freq) {
    float c = 0.0f, s = 0.0f;
    const double frames = engine.format.blockFrames;
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        const double angle = 0.1 * freq * 2.0 * Pi * n / frames;
        c = static_cast<float>(c + std::cos(angle) * row[n] * 2.0 / frames);
        s = static_cast<float>(s + std::sin(angle) * row[n] * 2.0 / frames);
    }
    const float level = static_cast<float>(std::sqrt(double(c) * c + double(s) * s));
    return level < LevelFloor ? LevelFloor : level;
}

// The meter keeps the tone's cos and sin per frequency; whatever the order of
// frequency and block-length changes, the levels stay those of the direct sum
// to the last bit.
TEST_F(LevelMeter, LevelsEqualTheDirectSumBitForBit) {
    struct Step {
        float left, right;
        int frames;
    };
    const Step steps[] = {{1000, 2000, 4410}, {1000, 2000, 4410},   {1005, 2000, 4410},
                          {1010, 2000, 4410}, {440, 440, 4410},     {2000, 1005, 4410},
                          {2000, 1005, 2205}, {12345.6f, 10, 4410}, {1000, 2000, 4410}};
    int step = 0;
    for (const Step& st : steps) {
        engine.format.blockFrames = st.frames;
        engine.generator.freqLeft = st.left;
        engine.generator.freqRight = st.right;
        for (int m = 0; m < engine.format.blockFrames; ++m) {
            const double t = m + 37.0 * step;
            engine.samples.left[2][m] = static_cast<int16_t>(std::nearbyint(
                12000 * std::sin(2 * Pi * st.left * t / 44100 + 0.3) + 3000 * std::sin(0.7 * t)));
            engine.samples.right[2][m] = static_cast<int16_t>(
                std::nearbyint(9000 * std::sin(2 * Pi * st.right * t / 44100) + (m % 7) * 50));
        }
        MeasureToneLevelsLocked(engine, 2);
        SCOPED_TRACE(step);
        EXPECT_EQ(engine.levels.left[2], DirectToneLevel(engine, engine.samples.left[2], st.left));
        EXPECT_EQ(engine.levels.right[2],
                  DirectToneLevel(engine, engine.samples.right[2], st.right));
        // A whole block holds the tone, so it is found (the half block is no
        // tenth of a second and reads only leakage).
        if (st.frames == 4410) {
            EXPECT_GT(engine.levels.left[2], 1000.0f);
        }
        ++step;
    }
}

}  // namespace
