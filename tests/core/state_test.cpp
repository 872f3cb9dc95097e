#include "core/block_pump.h"
#include "core/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tonalyx;

using tonalyx::Engine;

namespace {

std::vector<int> g_calls;

// The pump's order of steps, on an engine of the fixture's own whose steps
// only note that they ran.
class PumpTest : public testing::Test {
  protected:
    void SetUp() override {
        tonalyx::SetStartValues(engine);
        g_calls.clear();
        PumpSteps& s = engine.pumpSteps;
        s.RefillOutput = [](Engine&) { g_calls.push_back(1); };
        s.GenerateBlock = [](Engine&, int slot) { g_calls.push_back(20 + slot); };
        s.AnalyseSpectrum = [](Engine&, int source) { g_calls.push_back(30 + source); };
        s.MeasureToneLevels = [](Engine&, int source) { g_calls.push_back(40 + source); };
        s.AppendRecordBlock = [](Engine&, int slot) { g_calls.push_back(50 + slot); };
        s.PollInput = [](Engine&, int input) { g_calls.push_back(60 + input); };
    }
    std::unique_ptr<Engine> owned = std::make_unique<Engine>();
    Engine& engine = *owned;
};

TEST_F(PumpTest, GeneratesOneBlockEveryFifthTickWithoutPlayback) {
    std::vector<uint16_t> phases;
    for (int tick = 0; tick < 10; ++tick) {
        phases.push_back(engine.pump.phase);
        BlockPump(engine);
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
        engine.devices.outputOpen = outputOpen;
        engine.generator.on = !outputOpen ? false : true;
        engine.pump.phase = 0;
        BlockPump(engine);
        EXPECT_EQ(g_calls, (std::vector<int>{1, 61, 62}));
    }
}

TEST_F(PumpTest, RecordsTheGeneratorOnPhaseZeroOnly) {
    engine.recorder.recording = engine.recorder.fromGenerator = true;
    for (int tick = 0; tick < 5; ++tick) BlockPump(engine);
    EXPECT_EQ(std::vector<int>(g_calls.begin(), g_calls.begin() + 5),
              (std::vector<int>{1, 20, 31, 41, 50}));
    int appends = 0;
    for (int c : g_calls) appends += (c == 50);
    EXPECT_EQ(appends, 1);
}

TEST(Engine, StartValuesAndClear) {
    auto engine = std::make_unique<Engine>();
    EXPECT_EQ(engine->format.sampleRate, 0u);  // blank until started
    tonalyx::SetStartValues(*engine);
    EXPECT_EQ(engine->format.blockSamples, 8820);
    EXPECT_EQ(engine->format.maxBin, 1858);
    EXPECT_FLOAT_EQ(engine->generator.freqRight, 20.0f);
    EXPECT_FLOAT_EQ(engine->levels.dbLeft[2], -120.0f);
    EXPECT_FLOAT_EQ(engine->levels.dbLeft[1], 0.0f);
    EXPECT_EQ(engine->display.specFreqSpan[2], 20);
    // A clear takes the shared state back, and leaves the rooms' own parts
    // and the pump's steps where they are.
    engine->dsp.generatedBlocks = 7;
    engine->pumpSteps.PollInput = [](Engine&, int) {};
    tonalyx::ClearEngine(*engine);
    EXPECT_FALSE(engine->generator.on);
    EXPECT_EQ(engine->format.sampleRate, 0u);
    EXPECT_FLOAT_EQ(engine->levels.dbLeft[2], 0.0f);
    EXPECT_EQ(engine->dsp.generatedBlocks, 7);
    EXPECT_NE(engine->pumpSteps.PollInput, nullptr);
}

// The dialogs go to the seam the owner installed, else to the engine's own
// scripted one, which answers No.
TEST(Engine, DialogsGoThroughTheSeamItsOwnerInstalled) {
    auto engine = std::make_unique<Engine>();
    ScriptedDialogs installed;
    installed.answers.push_back(true);
    engine->SetDialogs(&installed);
    engine->Dialogs().ShowMessage(QStringLiteral("one"));
    EXPECT_TRUE(engine->Dialogs().Confirm(QStringLiteral("two?")));
    engine->SetDialogs(nullptr);
    EXPECT_FALSE(engine->Dialogs().Confirm(QStringLiteral("three?")));
    EXPECT_EQ(installed.messages, QStringList{QStringLiteral("one")});
    EXPECT_EQ(installed.questions, QStringList{QStringLiteral("two?")});
    EXPECT_EQ(engine->unscripted.questions, QStringList{QStringLiteral("three?")});
}

}  // namespace
