// The generator and analysis as pump steps: with no device open and the
// generator on, source 1 is renewed once every five ticks and source 2 is
// left alone.
#include "core/block_pump.h"
#include "dsp/generator.h"
#include "dsp/pump_steps.h"

#include "dsp_fixture.h"

#include <vector>

using namespace tonalyx;
using namespace tonalyx::dsp;

namespace {

class DspPump : public DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        saved_ = engine.pumpSteps;
        engine.pumpSteps = PumpSteps{};
        InstallDspPumpSteps(engine);
    }
    void TearDown() override {
        engine.pumpSteps = saved_;
        DspTest::TearDown();
    }
    PumpSteps saved_;
};

struct Source {
    std::vector<int16_t> left, right;
    std::vector<float> spectrumLeft, spectrumRight;
    float levelLeft, levelRight, dbLeft;
    bool operator==(const Source&) const = default;
};

Source Capture(const Engine& engine, int s) {
    return {std::vector<int16_t>(engine.samples.left[s], engine.samples.left[s] + SourceRowSize),
            std::vector<int16_t>(engine.samples.right[s], engine.samples.right[s] + SourceRowSize),
            std::vector<float>(engine.spectra.left[s], engine.spectra.left[s] + SpectrumRowSize),
            std::vector<float>(engine.spectra.right[s], engine.spectra.right[s] + SpectrumRowSize),
            engine.levels.left[s],
            engine.levels.right[s],
            engine.levels.dbLeft[s]};
}

TEST_F(DspPump, InstallsTheThreeDspSteps) {
    const PumpSteps& steps = engine.pumpSteps;
    EXPECT_EQ(steps.GenerateBlock, &GenerateBlockLocked);
    EXPECT_NE(steps.AnalyseSpectrum, nullptr);
    EXPECT_NE(steps.MeasureToneLevels, nullptr);
    EXPECT_EQ(steps.PollInput, nullptr);  // not ours
}

TEST_F(DspPump, GeneratorRenewsSourceOneEveryFifthTickOnly) {
    engine.generator.waveSine = false;
    engine.generator.waveNoise = true;
    SeedNoise(engine, 3);
    engine.generator.freqLeft = 1000.0f;
    engine.generator.freqRight = 1000.0f;
    for (int n = 0; n < engine.format.blockFrames; ++n)
        engine.samples.left[2][n] = static_cast<int16_t>(n);
    engine.spectra.left[2][4] = 4.0f;
    engine.levels.right[2] = 9.0f;
    const Source source2 = Capture(engine, 2);

    std::vector<int> changedAt;
    Source before = Capture(engine, 1);
    for (int tick = 0; tick < 15; ++tick) {
        BlockPump(engine);
        const Source after = Capture(engine, 1);
        if (after.left != before.left) {
            changedAt.push_back(tick);
            // A new block comes with its own spectra and levels.
            EXPECT_NE(after.spectrumLeft, before.spectrumLeft) << "tick " << tick;
            EXPECT_NE(after.spectrumRight, before.spectrumRight) << "tick " << tick;
            EXPECT_NE(after.levelLeft, before.levelLeft) << "tick " << tick;
            EXPECT_NE(after.levelRight, before.levelRight) << "tick " << tick;
        } else {
            EXPECT_EQ(after, before) << "tick " << tick;
        }
        before = after;
    }
    EXPECT_EQ(changedAt, (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(Capture(engine, 2), source2);
}

TEST_F(DspPump, NothingIsGeneratedWithTheGeneratorOffOrPlaybackOpen) {
    engine.generator.freqLeft = 1000.0f;
    for (bool generatorOn : {false, true}) {
        engine.generator.on = generatorOn;
        engine.devices.outputOpen = generatorOn;  // on, but paced by the playback device
        for (int tick = 0; tick < 5; ++tick) BlockPump(engine);
        EXPECT_EQ(engine.samples.left[1][11], 0);
        EXPECT_EQ(engine.spectra.left[1][93], 0.0f);
        EXPECT_EQ(engine.levels.left[1], 0.0f);
    }
}

}  // namespace
