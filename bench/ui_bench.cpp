// One display refresh of the main window (both panels, the readouts and the
// test windows' values) plus one status tick, on the virtual devices with the
// window's timers stopped. Each iteration brings new samples and spectra into
// both sources, as a running generator and input do, so both panels are
// really drawn; a repeated block would be skipped.
#include "audio/audio_backend.h"
#include "core/dialogs.h"
#include "core/settings_store.h"
#include "core/state.h"
#include "dsp/generator.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"
#include "ui/main_window.h"
#include "ui/state_images.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

void BM_RefreshBothPanelsAndStatusTick(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    ScriptedDialogs dialogs;  // no message is expected; none could block
    SetDialogs(&dialogs);
    ResetSharedState();
    UseVirtualAudio(CurrentEngine(), true, VirtualClock::Manual);
    if (!TheStateImages) TheStateImages = new StateImages;
    LoadSettings(CurrentEngine());
    auto window = std::make_unique<MainWindow>();
    TheMainWindow = window.get();
    window->RefreshTimer->stop();
    window->StatusTimer->stop();

    CurrentEngine().generator.freqLeft =
        1005.0f;  // half a period more per block: every block differs
    CurrentEngine().generator.freqRight = 2005.0f;
    for (auto _ : state) {
        state.PauseTiming();
        GenerateBlockLocked(CurrentEngine(), 0);
        for (int n = 0; n < CurrentEngine().format.blockFrames;
             ++n) {  // source 2 as a device would give it
            CurrentEngine().samples.left[2][n] =
                static_cast<int16_t>(CurrentEngine().samples.left[1][n] / 2);
            CurrentEngine().samples.right[2][n] =
                static_cast<int16_t>(CurrentEngine().samples.right[1][n] / 2);
        }
        for (int s = 1; s <= 2; ++s) {
            AnalyseSpectrumLocked(CurrentEngine(), s);
            MeasureToneLevelsLocked(CurrentEngine(), s);
        }
        state.ResumeTiming();
        window->RefreshDisplay();
        window->WatchDevicesAndStatus();
    }
    window->close();
    window.reset();
    TheMainWindow = nullptr;
    SetDialogs(nullptr);
}
BENCHMARK(BM_RefreshBothPanelsAndStatusTick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    tonalyx::OwnedEngine engine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
