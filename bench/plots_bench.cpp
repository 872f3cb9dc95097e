// One full display refresh of the plots: both panels, each a 4410-point
// waveform and a dB spectrum of 1858 bins per channel (target: at most 5 ms).
#include "core/engine.h"
#include "plots/color_scheme.h"
#include "plots/log_spectrum_plot.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/waveform_plot.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>

using namespace tonalyx;
using namespace tonalyx::plots;

namespace {

void PrepareNoise(tonalyx::Engine& engine) {
    tonalyx::SetStartValues(engine);
    CreatePanelBitmaps(engine);
    ApplyColorScheme(engine);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_real_distribution<float> magnitude(0.0f, 3000.0f);
    for (int panel = 1; panel <= 2; ++panel) {
        for (int k = 0; k < 4410; ++k) {
            engine.samples.shownLeft[panel][k] = static_cast<int16_t>(sample(random));
            engine.samples.shownRight[panel][k] = static_cast<int16_t>(sample(random));
        }
        for (int k = 0; k < SpectrumRowSize; ++k) {
            engine.spectra.shownLeft[panel][k] = magnitude(random);
            engine.spectra.shownRight[panel][k] = magnitude(random);
        }
    }
    for (int k = 0; k < SpectrumRowSize; ++k)
        engine.spectra.binFreq[1][k] = engine.spectra.binFreq[2][k] = k * BinWidth;
    engine.devices.sourceName[2] = QStringLiteral("Microphone");
}

// The generator's 1000 / 2000 Hz sines at half scale with a spectrum falling
// off around the tones: the usual picture.
void PrepareSines(tonalyx::Engine& engine) {
    PrepareNoise(engine);
    for (int panel = 1; panel <= 2; ++panel) {
        for (int k = 0; k < 4410; ++k) {
            const double t = k / 44100.0;
            engine.samples.shownLeft[panel][k] =
                static_cast<int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000 * t));
            engine.samples.shownRight[panel][k] =
                static_cast<int16_t>(16384 * std::sin(2 * std::numbers::pi * 2000 * t));
        }
        for (int k = 0; k < SpectrumRowSize; ++k) {
            engine.spectra.shownLeft[panel][k] =
                static_cast<float>(16384.0 / (1.0 + std::abs(k - 93)));
            engine.spectra.shownRight[panel][k] =
                static_cast<float>(16384.0 / (1.0 + std::abs(k - 186)));
        }
    }
}

void DrawRefresh(tonalyx::Engine& engine, benchmark::State& state) {
    for (auto _ : state) {
        for (int panel = 1; panel <= 2; ++panel) {
            // New data each time, as from a running source: an unchanged plot
            // would not be drawn at all.
            engine.samples.shownLeft[panel][0] ^= 1;
            engine.spectra.shownLeft[panel][0] = -engine.spectra.shownLeft[panel][0];
            DrawWaveform(engine, panel);
            DrawLogSpectrum(engine, panel);
        }
        benchmark::DoNotOptimize(tonalyx::plots::Panels(engine).waveBitmap[1].constBits());
        benchmark::DoNotOptimize(tonalyx::plots::Panels(engine).specBitmap[2].constBits());
    }
    state.SetLabel("budget 5 ms");
}

// Worst case: full-scale noise makes every waveform segment a tall stroke.
void BM_FullRefreshTwoPanelsNoise(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    PrepareNoise(*owned);
    DrawRefresh(*owned, state);
}
BENCHMARK(BM_FullRefreshTwoPanelsNoise)->Unit(benchmark::kMillisecond);

void BM_FullRefreshTwoPanelsSines(benchmark::State& state) {
    const auto owned = std::make_unique<tonalyx::Engine>();
    PrepareSines(*owned);
    DrawRefresh(*owned, state);
}
BENCHMARK(BM_FullRefreshTwoPanelsSines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
