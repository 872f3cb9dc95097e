// One display refresh of the main window (both panels, the readouts and the
// test windows' values) plus one status tick, on the virtual devices with the
// window's timers stopped. Each iteration brings new samples and spectra into
// both sources, as a running generator and input do, so both panels are
// really drawn; a repeated block would be skipped.
#include "audio/audio_backend.h"
#include "core/dialogs.h"
#include "core/settings_store.h"
#include "core/engine.h"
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

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::ui;

namespace {

void BM_RefreshBothPanelsAndStatusTick(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    ScriptedDialogs dialogs;  // no message is expected; none could block
    engine.SetDialogs(&dialogs);
    UseVirtualAudio(engine, true, VirtualClock::Manual);
    LoadSettings(engine);
    auto window = std::make_unique<MainWindow>(engine);
    window->RefreshTimer->stop();
    window->StatusTimer->stop();

    engine.generator.freqLeft = 1005.0f;  // half a period more per block: every block differs
    engine.generator.freqRight = 2005.0f;
    for (auto _ : state) {
        state.PauseTiming();
        GenerateBlockLocked(engine, 0);
        for (int n = 0; n < engine.format.blockFrames; ++n) {  // source 2 as a device would give it
            engine.samples.left[2][n] = static_cast<int16_t>(engine.samples.left[1][n] / 2);
            engine.samples.right[2][n] = static_cast<int16_t>(engine.samples.right[1][n] / 2);
        }
        for (int s = 1; s <= 2; ++s) {
            AnalyseSpectrumLocked(engine, s);
            MeasureToneLevelsLocked(engine, s);
        }
        state.ResumeTiming();
        window->RefreshDisplay();
        window->WatchDevicesAndStatus();
    }
    window->close();
    window.reset();
}
BENCHMARK(BM_RefreshBothPanelsAndStatusTick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
