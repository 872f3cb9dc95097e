// A whole block pump tick with the generator and analysis installed, on the
// tick that generates (PumpPhase 0, no playback device). The period is 20 ms.
#include "core/block_pump.h"
#include "core/state.h"
#include "dsp/pump_steps.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GeneratingPumpTick(benchmark::State& state) {
    ResetSharedState();
    SetStartValues();
    InstallDspPumpSteps();
    FreqLeft = 1005.0f;
    for (auto _ : state) {
        PumpPhase = 0;
        BlockPump();
        benchmark::DoNotOptimize(LevelLeft[1]);
    }
}
BENCHMARK(BM_GeneratingPumpTick)->Unit(benchmark::kMillisecond);

}  // namespace
