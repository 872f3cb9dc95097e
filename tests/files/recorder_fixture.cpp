// The recorder tests' fixture and block pattern.
#include "recorder_fixture.h"

#include "core/state.h"
#include "files/recorder.h"
#include "files/wave_file.h"

namespace {

int g_generated = 0;

// Stands in for the generator: the next pattern block into `slot`.
void PatternGenerateBlock(Engine& engine, int slot) {
    for (int j = 0; j < 8820; ++j)
        engine.samples.genBuffer[slot * 8820 + j] = PatternSample(g_generated, j);
    ++g_generated;
}

}  // namespace

int16_t PatternSample(int block, int j) {
    return static_cast<int16_t>(static_cast<uint16_t>((block * 8820 + j) & 0xFFFF));
}

std::vector<int16_t> PatternBlocks(int first, int count) {
    std::vector<int16_t> out;
    for (int k = first; k < first + count; ++k)
        for (int j = 0; j < 8820; ++j) out.push_back(PatternSample(k, j));
    return out;
}

int GeneratedBlocks() { return g_generated; }

void RecorderTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    ResetSharedState();
    SetStartValues();
    ResetWaveFile();
    CurrentEngine().folders.outputFolder = dir_.path();
    SetDialogs(&dialogs_);
    saved_ = InstalledPumpSteps();
    PumpSteps& steps = InstalledPumpSteps();
    steps = PumpSteps{};
    steps.GenerateBlock = &PatternGenerateBlock;
    InstallRecorderPumpSteps();
    g_generated = 0;
}

void RecorderTest::TearDown() {
    FinishRecordingAtClose();
    ResetWaveFile();
    InstalledPumpSteps() = saved_;
    SetDialogs(nullptr);
    ResetSharedState();
}

void RecorderTest::Tick(int ticks) {
    for (int i = 0; i < ticks; ++i) BlockPump();
}

void RecorderTest::StartGeneratorRecording() {
    ASSERT_EQ(RecordButtonClick(true, false, false), RecordClickOutcome::Started);
}
