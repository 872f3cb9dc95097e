#include "core/state.h"
#include "core/block_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> g_calls;

class PumpTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        SetStartValues();
        g_calls.clear();
        saved_ = InstalledPumpSteps();
        PumpSteps& s = InstalledPumpSteps();
        s = PumpSteps{};
        s.RefillOutput = [] { g_calls.push_back(1); };
        s.GenerateBlock = [](int slot) { g_calls.push_back(20 + slot); };
        s.AnalyseSpectrum = [](int source) { g_calls.push_back(30 + source); };
        s.MeasureToneLevels = [](int source) { g_calls.push_back(40 + source); };
        s.AppendRecordBlock = [](int slot) { g_calls.push_back(50 + slot); };
        s.PollInput = [](int input) { g_calls.push_back(60 + input); };
    }
    void TearDown() override {
        InstalledPumpSteps() = saved_;
        ResetSharedState();
    }
    PumpSteps saved_;
};

TEST_F(PumpTest, GeneratesOneBlockEveryFifthTickWithoutPlayback) {
    std::vector<uint16_t> phases;
    for (int tick = 0; tick < 10; ++tick) {
        phases.push_back(CurrentEngine().pump.phase);
        BlockPump();
    }
    EXPECT_EQ(phases, (std::vector<uint16_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
    int blocks = 0;
    for (int c : g_calls) blocks += (c == 20);
    EXPECT_EQ(blocks, 2);
    // First tick in order: refill, generate, analyse, measure, poll 1, poll 2.
    EXPECT_EQ(std::vector<int>(g_calls.begin(), g_calls.begin() + 6),
              (std::vector<int>{1, 20, 31, 41, 61, 62}));
}

TEST_F(PumpTest, PlaybackOpenOrGeneratorOffGeneratesNothing) {
    for (bool outputOpen : {true, false}) {
        g_calls.clear();
        CurrentEngine().devices.outputOpen = outputOpen;
        CurrentEngine().generator.on = !outputOpen ? false : true;
        CurrentEngine().pump.phase = 0;
        BlockPump();
        EXPECT_EQ(g_calls, (std::vector<int>{1, 61, 62}));
    }
}

TEST_F(PumpTest, RecordsTheGeneratorOnPhaseZeroOnly) {
    CurrentEngine().recorder.recording = CurrentEngine().recorder.fromGenerator = true;
    for (int tick = 0; tick < 5; ++tick) BlockPump();
    EXPECT_EQ(std::vector<int>(g_calls.begin(), g_calls.begin() + 5),
              (std::vector<int>{1, 20, 31, 41, 50}));
    int appends = 0;
    for (int c : g_calls) appends += (c == 50);
    EXPECT_EQ(appends, 1);
}

TEST(SharedState, StartValuesAndReset) {
    ResetSharedState();
    SetStartValues();
    EXPECT_EQ(CurrentEngine().format.blockSamples, 8820);
    EXPECT_EQ(CurrentEngine().format.maxBin, 1858);
    EXPECT_FLOAT_EQ(CurrentEngine().generator.freqRight, 20.0f);
    EXPECT_FLOAT_EQ(CurrentEngine().levels.dbLeft[2], -120.0f);
    EXPECT_FLOAT_EQ(CurrentEngine().levels.dbLeft[1], 0.0f);
    EXPECT_EQ(CurrentEngine().display.specFreqSpan[2], 20);
    ResetSharedState();
    EXPECT_FALSE(CurrentEngine().generator.on);
    EXPECT_EQ(CurrentEngine().format.sampleRate, 0u);
    EXPECT_FLOAT_EQ(CurrentEngine().levels.dbLeft[2], 0.0f);
}

// Two engines in one process keep their own state; the current one is
// restored when a nested owner ends.
TEST(Engine, OwnersKeepTheirOwnStateAndTheCurrentOneIsRestored) {
    Engine& outer = CurrentEngine();
    tonalyx::SetStartValues(outer);
    outer.pump.phase = 2;
    {
        tonalyx::OwnedEngine second;
        EXPECT_EQ(&CurrentEngine(), &second.engine());
        EXPECT_EQ(second.engine().format.sampleRate, 0u);  // blank until started
        EXPECT_EQ(second.engine().pump.phase, 0);
        tonalyx::SetStartValues(second.engine());
        second.engine().format.blockFrames = 4800;
        second.engine().pump.phase = 4;
    }
    EXPECT_EQ(&CurrentEngine(), &outer);
    EXPECT_EQ(outer.format.blockFrames, 4410);
    EXPECT_EQ(outer.pump.phase, 2);
}

}  // namespace
