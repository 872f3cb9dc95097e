// One pump tick's worth of generator and analysis work: a generator block,
// then spectrum and tone levels for both sources. The tick period is 20 ms.
#include "core/state.h"
#include "dsp/generator.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"

#include <benchmark/benchmark.h>

namespace {

void Prepare() {
    ResetSharedState();
    SetStartValues();
    CurrentEngine().generator.freqLeft = 1005.0f;
    CurrentEngine().generator.freqRight = 2000.0f;
    CurrentEngine().measurements.averageRunning = true;  // the heavier path
    GenerateBlockLocked(CurrentEngine(), 0);
    for (int n = 0; n < CurrentEngine().format.blockFrames;
         ++n) {  // source 2: a copy, as from a device
        CurrentEngine().samples.left[2][n] = CurrentEngine().samples.left[1][n];
        CurrentEngine().samples.right[2][n] = CurrentEngine().samples.right[1][n];
    }
}

void BM_GeneratorAndAnalysisForTwoSources(benchmark::State& state) {
    tonalyx::OwnedEngine engine;
    Prepare();
    for (auto _ : state) {
        GenerateBlockLocked(CurrentEngine(), 0);
        AnalyseSpectrumLocked(CurrentEngine(), 1);
        MeasureToneLevelsLocked(CurrentEngine(), 1);
        AnalyseSpectrumLocked(CurrentEngine(), 2);
        MeasureToneLevelsLocked(CurrentEngine(), 2);
        benchmark::DoNotOptimize(CurrentEngine().levels.left[2]);
    }
}
BENCHMARK(BM_GeneratorAndAnalysisForTwoSources)->Unit(benchmark::kMillisecond);

void BM_GenerateSineBlock(benchmark::State& state) {
    tonalyx::OwnedEngine engine;
    Prepare();
    for (auto _ : state) {
        GenerateBlockLocked(CurrentEngine(), 0);
        benchmark::DoNotOptimize(CurrentEngine().samples.genBuffer[0]);
    }
}
BENCHMARK(BM_GenerateSineBlock)->Unit(benchmark::kMicrosecond);

void BM_AnalyseSpectrum(benchmark::State& state) {
    tonalyx::OwnedEngine engine;
    Prepare();
    for (auto _ : state) {
        // A new block each time: a repeated one would reuse the last bins.
        CurrentEngine().samples.left[1][1] ^= 1;
        CurrentEngine().samples.right[1][1] ^= 1;
        AnalyseSpectrumLocked(CurrentEngine(), 1);
        benchmark::DoNotOptimize(CurrentEngine().spectra.left[1][93]);
    }
}
BENCHMARK(BM_AnalyseSpectrum)->Unit(benchmark::kMicrosecond);

void BM_MeasureToneLevels(benchmark::State& state) {
    tonalyx::OwnedEngine engine;
    Prepare();
    for (auto _ : state) {
        MeasureToneLevelsLocked(CurrentEngine(), 1);
        benchmark::DoNotOptimize(CurrentEngine().levels.left[1]);
    }
}
BENCHMARK(BM_MeasureToneLevels)->Unit(benchmark::kMicrosecond);

}  // namespace
