// The recorder tests' fixture.
#include "recorder_fixture.h"
#include "support/test_engine.h"

#include "core/engine.h"
#include "files/recorder.h"
#include "files/wave_file.h"

using namespace tonalyx;
using namespace tonalyx::files;

namespace {

// Gives each test a reset shared engine whose pump runs only when Tick calls it, so blocks arrive
// in step with the test and without a timer. The counter picks the next pattern block and restarts
// at 0 in SetUp.
int g_generated = 0;

// Stands in for the generator: the next pattern block into `slot`.
void PatternGenerateBlock(Engine& engine, int slot) {
    for (int j = 0; j < 8820; ++j)
        engine.samples.genBuffer[slot * 8820 + j] = PatternSample(g_generated, j);
    ++g_generated;
}

}  // namespace

int GeneratedBlocks() { return g_generated; }

void RecorderTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    tonalyx::ClearEngine(TestEngine());
    tonalyx::SetStartValues(TestEngine());
    ResetWaveFile(TestEngine());
    TestEngine().folders.outputFolder = dir_.path();
    TestEngine().SetDialogs(&dialogs_);
    saved_ = TestEngine().pumpSteps;
    PumpSteps& steps = TestEngine().pumpSteps;
    steps = PumpSteps{};
    steps.GenerateBlock = &PatternGenerateBlock;
    // Must follow the reset of the steps above, which would otherwise wipe what is installed here.
    InstallRecorderPumpSteps(TestEngine());
    g_generated = 0;
}

void RecorderTest::TearDown() {
    // Ends a recording the test left running, before the engine is cleared and the temporary
    // folder goes away with the fixture.
    FinishRecordingAtClose(TestEngine());
    ResetWaveFile(TestEngine());
    TestEngine().pumpSteps = saved_;
    TestEngine().SetDialogs(nullptr);
    tonalyx::ClearEngine(TestEngine());
}

void RecorderTest::Tick(int ticks) {
    for (int i = 0; i < ticks; ++i) BlockPump(TestEngine());
}

void RecorderTest::StartGeneratorRecording() {
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Started);
}
