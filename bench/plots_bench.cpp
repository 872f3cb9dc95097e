// One full display refresh of the plots: both panels, each a 4410-point
// waveform and a dB spectrum of 1858 bins per channel (target: at most 5 ms).
#include "core/state.h"
#include "plots/color_scheme.h"
#include "plots/log_spectrum_plot.h"
#include "plots/panel_bitmaps.h"
#include "plots/waveform_plot.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

void PrepareNoise() {
    ResetSharedState();
    SetStartValues();
    CreatePanelBitmaps();
    ApplyColorScheme();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_real_distribution<float> magnitude(0.0f, 3000.0f);
    for (int panel = 1; panel <= 2; ++panel) {
        for (int k = 0; k < 4410; ++k) {
            ShownSamplesLeft[panel][k] = static_cast<int16_t>(sample(random));
            ShownSamplesRight[panel][k] = static_cast<int16_t>(sample(random));
        }
        for (int k = 0; k < SpectrumRowSize; ++k) {
            ShownSpectrumLeft[panel][k] = magnitude(random);
            ShownSpectrumRight[panel][k] = magnitude(random);
        }
    }
    for (int k = 0; k < SpectrumRowSize; ++k) BinFreqLeft[k] = BinFreqRight[k] = k * BinWidth;
    SourceName[2] = QStringLiteral("Microphone");
}

void BM_FullRefreshTwoPanels(benchmark::State& state) {
    PrepareNoise();
    for (auto _ : state) {
        for (int panel = 1; panel <= 2; ++panel) {
            DrawWaveform(panel);
            DrawLogSpectrum(panel);
        }
        benchmark::DoNotOptimize(WaveBitmap[1].constBits());
        benchmark::DoNotOptimize(SpecBitmap[2].constBits());
    }
    state.SetLabel("budget 5 ms");
}
BENCHMARK(BM_FullRefreshTwoPanels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
