// A recording process for the crash test: records the block pattern of the
// test generator through the real pump timer until it is killed. Prints
// "started <file>" once the recording runs and one line "B" after each block
// has been appended (file data and header both written).
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "files/recorder.h"
#include "recorder_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace tonalyx;
using namespace tonalyx::files;

namespace {

int g_blocks = 0;
void (*g_recorderStep)(Engine&, int) = nullptr;

void GeneratePattern(Engine& engine, int slot) {
    for (int j = 0; j < 8820; ++j)
        engine.samples.genBuffer[slot * 8820 + j] = PatternSample(g_blocks, j);
    ++g_blocks;
}

void AppendAndReport(Engine& engine, int slot) {
    g_recorderStep(engine, slot);
    (void)!write(STDOUT_FILENO, "B\n", 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    tonalyx::SetStartValues(engine);
    engine.folders.outputFolder = QString::fromLocal8Bit(argv[1]);
    PumpSteps& steps = engine.pumpSteps;
    steps.GenerateBlock = &GeneratePattern;
    InstallRecorderPumpSteps(engine);
    g_recorderStep = steps.AppendRecordBlock;
    steps.AppendRecordBlock = &AppendAndReport;

    if (RecordButtonClick(engine, true, false, false) != RecordClickOutcome::Started) return 1;
    const QByteArray line = "started " + engine.recorder.file.toLocal8Bit() + "\n";
    (void)!write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size()));
    StartPumpTimer(engine);
    for (;;) pause();
}
