// The main window's sample rate: Options > Sample Rate, the rate's label in
// the playback panel, and the change of rate, which closes the open devices
// and opens them again at the new rate. UI thread.
#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "dsp/spectrum.h"
#include "plots/panel_plots.h"
#include "plots/peak_hold.h"
#include "plots/plot_cache.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>

#include <cmath>
#include <mutex>

using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::plots;

namespace tonalyx::ui {

void MainWindow::ChooseSampleRate() {
    for (const QAction* item : menuSampleRate)
        if (item->isChecked()) {
            ChangeSampleRate(item->data().toUInt());
            break;
        }
    ShowSampleRate();  // a refused change checks the rate in use again
}

bool MainWindow::ChangeSampleRate(uint32_t rate) {
    Engine& engine = engine_;
    if (!IsSupportedRate(rate)) return false;
    QString busy;
    {
        std::lock_guard lock(engine.lock);
        if (engine.format.sampleRate == rate) return true;
        if (engine.recorder.recording)
            busy = QStringLiteral("the recording");
        else if (engine.measurements.sweepRunning)
            busy = QStringLiteral("the sine sweep");
        else if (engine.measurements.averageRunning)
            busy = QStringLiteral("the spectrum averaging");
    }
    if (!busy.isEmpty()) {
        engine.Dialogs().ShowMessage(
            QStringLiteral("The sample rate cannot change while %1 runs: stop it first.")
                .arg(busy));
        return false;
    }
    keptRate_ = rate;

    // Every device runs at the one rate: the open ones close and open again.
    const bool playback = engine.devices.outputOpen;
    const bool input[3] = {false, engine.devices.inputOpen[1], engine.devices.inputOpen[2]};
    CloseInput(engine, 1);
    CloseInput(engine, 2);
    CloseOutput(engine);
    ChooseLiveRate(engine, rate);
    // What each device takes is read again: the virtual devices have just
    // changed their rate. The lists' names and choices stay.
    ListInputDevices(engine);
    ListOutputDevices(engine);
    {
        std::lock_guard lock(engine.lock);
        SetStreamRate(engine, rate);
        // The shift keeps its time: the trackbar's 0.5 ms steps in samples
        // of the new rate.
        engine.generator.pulseShift = static_cast<int32_t>(
            std::nearbyint(TrBarTShift->value() * engine.format.blockFrames / 200.0));
        BuildBinTable(engine);
    }
    // The held peaks and the plots kept stood on the old bins.
    for (int panel = 1; panel <= 2; ++panel)
        if (plots::Panels(engine).peakHold[panel]) SetPeakHold(engine, panel, true);
    ForgetPlotCaches(engine);
    ShowSampleRate();

    if (playback) {
        QCoreApplication::processEvents();
        OpenPlaybackDevice();
    }
    for (int n = 1; n <= 2; ++n) {
        if (!input[n]) continue;
        engine.devices.inputDeviceCount = InputDeviceCountNow(engine);
        inputIds_ = InputDeviceIdsNow(engine);
        OpenInput(engine, n, n == 1 ? engine.devices.inputDevice1 : engine.devices.inputDevice2);
    }
    return true;
}

void MainWindow::ShowSampleRate() {
    // Written on this thread only, under the lock; read without it.
    const uint32_t rate = engine_.format.sampleRate;
    LabSampleRate->setText(QStringLiteral("%1 Hz").arg(rate));
    for (QAction* item : menuSampleRate) item->setChecked(item->data().toUInt() == rate);
}

}  // namespace tonalyx::ui
