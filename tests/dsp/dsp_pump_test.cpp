// The generator and analysis as pump steps: with no device open and the
// generator on, source 1 is renewed once every five ticks and source 2 is
// left alone.
#include "core/block_pump.h"
#include "dsp/generator.h"
#include "dsp/pump_steps.h"

#include "dsp_fixture.h"

#include <vector>

namespace {

class DspPump : public DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        saved_ = InstalledPumpSteps();
        InstalledPumpSteps() = PumpSteps{};
        InstallDspPumpSteps();
    }
    void TearDown() override {
        InstalledPumpSteps() = saved_;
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

Source Capture(int s) {
    return {std::vector<int16_t>(CurrentEngine().samples.left[s],
                                 CurrentEngine().samples.left[s] + SourceRowSize),
            std::vector<int16_t>(CurrentEngine().samples.right[s],
                                 CurrentEngine().samples.right[s] + SourceRowSize),
            std::vector<float>(CurrentEngine().spectra.left[s],
                               CurrentEngine().spectra.left[s] + SpectrumRowSize),
            std::vector<float>(CurrentEngine().spectra.right[s],
                               CurrentEngine().spectra.right[s] + SpectrumRowSize),
            CurrentEngine().levels.left[s],
            CurrentEngine().levels.right[s],
            CurrentEngine().levels.dbLeft[s]};
}

TEST_F(DspPump, InstallsTheThreeDspSteps) {
    const PumpSteps& steps = InstalledPumpSteps();
    EXPECT_NE(steps.GenerateBlock, nullptr);
    EXPECT_NE(steps.AnalyseSpectrum, nullptr);
    EXPECT_NE(steps.MeasureToneLevels, nullptr);
    EXPECT_EQ(steps.PollInput, nullptr);  // not ours
}

TEST_F(DspPump, GeneratorRenewsSourceOneEveryFifthTickOnly) {
    CurrentEngine().generator.waveSine = false;
    CurrentEngine().generator.waveNoise = true;
    SeedNoise(3);
    CurrentEngine().generator.freqLeft = 1000.0f;
    CurrentEngine().generator.freqRight = 1000.0f;
    for (int n = 0; n < CurrentEngine().format.blockFrames; ++n)
        CurrentEngine().samples.left[2][n] = static_cast<int16_t>(n);
    CurrentEngine().spectra.left[2][4] = 4.0f;
    CurrentEngine().levels.right[2] = 9.0f;
    const Source source2 = Capture(2);

    std::vector<int> changedAt;
    Source before = Capture(1);
    for (int tick = 0; tick < 15; ++tick) {
        BlockPump();
        const Source after = Capture(1);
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
    EXPECT_EQ(Capture(2), source2);
}

TEST_F(DspPump, NothingIsGeneratedWithTheGeneratorOffOrPlaybackOpen) {
    CurrentEngine().generator.freqLeft = 1000.0f;
    for (bool generatorOn : {false, true}) {
        CurrentEngine().generator.on = generatorOn;
        CurrentEngine().devices.outputOpen = generatorOn;  // on, but paced by the playback device
        for (int tick = 0; tick < 5; ++tick) BlockPump();
        EXPECT_EQ(CurrentEngine().samples.left[1][11], 0);
        EXPECT_EQ(CurrentEngine().spectra.left[1][93], 0.0f);
        EXPECT_EQ(CurrentEngine().levels.left[1], 0.0f);
    }
}

}  // namespace
