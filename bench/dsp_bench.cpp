// One pump tick's worth of generator and analysis work: a generator block,
// then spectrum and tone levels for both sources. The tick period is 20 ms.
#include "core/engine.h"
#include "dsp/generator.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tonalyx::dsp;

namespace {

void Prepare(tonalyx::Engine& engine) {
    tonalyx::SetStartValues(engine);
    engine.generator.freqLeft = 1005.0f;
    engine.generator.freqRight = 2000.0f;
    engine.measurements.averageRunning = true;  // the heavier path
    GenerateBlockLocked(engine, 0);
    for (int n = 0; n < engine.format.blockFrames; ++n) {  // source 2: a copy, as from a device
        engine.samples.left[2][n] = engine.samples.left[1][n];
        engine.samples.right[2][n] = engine.samples.right[1][n];
    }
}

void BM_GeneratorAndAnalysisForTwoSources(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    Prepare(engine);
    for (auto _ : state) {
        GenerateBlockLocked(engine, 0);
        AnalyseSpectrumLocked(engine, 1);
        MeasureToneLevelsLocked(engine, 1);
        AnalyseSpectrumLocked(engine, 2);
        MeasureToneLevelsLocked(engine, 2);
        benchmark::DoNotOptimize(engine.levels.left[2]);
    }
}
BENCHMARK(BM_GeneratorAndAnalysisForTwoSources)->Unit(benchmark::kMillisecond);

void BM_GenerateSineBlock(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    Prepare(engine);
    for (auto _ : state) {
        GenerateBlockLocked(engine, 0);
        benchmark::DoNotOptimize(engine.samples.genBuffer[0]);
    }
}
BENCHMARK(BM_GenerateSineBlock)->Unit(benchmark::kMicrosecond);

void BM_AnalyseSpectrum(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    Prepare(engine);
    for (auto _ : state) {
        // A new block each time: a repeated one would reuse the last bins.
        engine.samples.left[1][1] ^= 1;
        engine.samples.right[1][1] ^= 1;
        AnalyseSpectrumLocked(engine, 1);
        benchmark::DoNotOptimize(engine.spectra.left[1][93]);
    }
}
BENCHMARK(BM_AnalyseSpectrum)->Unit(benchmark::kMicrosecond);

void BM_MeasureToneLevels(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    Prepare(engine);
    for (auto _ : state) {
        MeasureToneLevelsLocked(engine, 1);
        benchmark::DoNotOptimize(engine.levels.left[1]);
    }
}
BENCHMARK(BM_MeasureToneLevels)->Unit(benchmark::kMicrosecond);

}  // namespace
