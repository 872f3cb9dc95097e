// A whole block pump tick with the generator and analysis installed, on the
// tick that generates (PumpPhase 0, no playback device), and the ticks of a
// running recording. The period is 20 ms.
#include "core/block_pump.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "files/recorder.h"

#include <QTemporaryDir>

#include <memory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace tonalyx::dsp;
using namespace tonalyx::files;

namespace {

void BM_GeneratingPumpTick(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    tonalyx::SetStartValues(engine);
    InstallDspPumpSteps(engine);
    engine.generator.freqLeft = 1005.0f;
    for (auto _ : state) {
        engine.pump.phase = 0;
        BlockPump(engine);
        benchmark::DoNotOptimize(engine.levels.left[1]);
    }
}
BENCHMARK(BM_GeneratingPumpTick)->Unit(benchmark::kMillisecond);

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Pump ticks in their normal cycle while a recording of the generator runs
// into a file in a temporary folder: every fifth tick appends a block and
// rewrites the header; the write-out to disk runs on its own thread. Reports
// the worst single tick (wall clock and the tick's own CPU time) as well as
// the mean.
void BM_PumpTickWhileRecording(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    tonalyx::SetStartValues(engine);
    InstallDspPumpSteps(engine);
    InstallRecorderPumpSteps(engine);
    engine.generator.freqLeft = 1005.0f;
    // One generator cycle before the recording starts, as in the program,
    // where the pump has been running since start: the analysis tables are
    // built and the state arrays touched on the very first tick (about 3 ms
    // once per program run), which is not a cost of recording.
    for (int tick = 0; tick < 5; ++tick) BlockPump(engine);
    QTemporaryDir folder;
    engine.folders.outputFolder = folder.path();
    if (RecordButtonClick(engine, true, false, false) != RecordClickOutcome::Started) {
        state.SkipWithError("the recording did not start");
        return;
    }
    double worst = 0.0;
    double worstCpu = 0.0;  // the tick's own CPU time: without waits for a busy machine
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuMs();
        BlockPump(engine);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        worst = std::max(worst, took.count());
        worstCpu = std::max(worstCpu, ThreadCpuMs() - cpuStart);
        benchmark::DoNotOptimize(engine.levels.left[1]);
    }
    RecordButtonClick(engine, true, false, false);
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_PumpTickWhileRecording)->Unit(benchmark::kMillisecond)->Iterations(1500);

}  // namespace
