// The 100 ms display refresh: snapshots and the four plots, the recording
// length, the test windows' live values, and the level, frequency and pulse
// readouts. UI thread; the engine's lock only around what the pump writes.
#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/snapshot.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "ui/picture_box.h"
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/peak_hold.h"
#include "plots/waveform_plot.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/test_windows.h"

using namespace tonalyx::dsp;
using namespace tonalyx::files;
using namespace tonalyx::plots;

namespace tonalyx::ui {

void MainWindow::DrawPanel(int panel) {
    BuildBinTable(engine_);
    {
        // The tone marks come from the same block as the copied spectra.
        std::lock_guard lock(engine_.lock);
        TakeSnapshotLocked(engine_, panel);
        MarkToneBinsLocked(engine_);
    }
    UpdatePeaks(engine_, panel);
    // A plot whose data and settings did not change is neither drawn nor
    // repainted (a closed input, a stopped generator, a steady tone).
    const bool waveDrawn = DrawWaveform(engine_, panel);
    const bool spectrumDrawn = engine_.display.logSpectrum[panel]
                                   ? DrawLogSpectrum(engine_, panel)
                                   : DrawLinearSpectrum(engine_, panel);
    // The boxes show the bitmaps themselves: a repaint, no copy.
    PictureBox* wave = panel == 1 ? WaveformImage1 : WaveformImage2;
    PictureBox* spectrum = panel == 1 ? SpectrumImage1 : SpectrumImage2;
    if (&wave->Picture() != &plots::Panels(engine_).waveBitmap[panel]) {
        wave->ShowBitmap(&plots::Panels(engine_).waveBitmap[panel]);
    } else if (waveDrawn) {
        wave->update();
    }
    if (&spectrum->Picture() != &plots::Panels(engine_).specBitmap[panel]) {
        spectrum->ShowBitmap(&plots::Panels(engine_).specBitmap[panel]);
    } else if (spectrumDrawn) {
        spectrum->update();
    }
}

// Levels of one source into its two readouts: dB with one decimal, or
// amplitudes with none.
void MainWindow::ShowMeterReadouts(int source) {
    float left = 0, right = 0;
    {
        std::lock_guard lock(engine_.lock);
        left =
            engine_.display.meterInDb ? engine_.levels.dbLeft[source] : engine_.levels.left[source];
        right = engine_.display.meterInDb ? engine_.levels.dbRight[source]
                                          : engine_.levels.right[source];
    }
    const int decimals = engine_.display.meterInDb ? 1 : 0;
    SetTextIfChanged(source == 1 ? MeterInput1LeftLevel : MeterInput2LeftLevel,
                     FixedText(left, decimals, engine_.folders.decimalSeparator));
    SetTextIfChanged(source == 1 ? MeterInput1RightLevel : MeterInput2RightLevel,
                     FixedText(right, decimals, engine_.folders.decimalSeparator));
}

void MainWindow::RefreshDisplay() {
    DrawPanel(1);
    DrawPanel(2);

    UpdateRecordSeconds(engine_);
    SetTextIfChanged(LabEditTime, RecordLengthText(engine_));

    if (testWindows_) testWindows_->RefreshSteps();

    ShowMeterReadouts(1);
    if (!engine_.measurements.sweepRunning) ShowMeterReadouts(2);

    SetTextIfChanged(MeterLeftFrequency,
                     FixedText(engine_.generator.freqLeft, 0, engine_.folders.decimalSeparator));
    SetTextIfChanged(MeterRightFrequency,
                     FixedText(engine_.generator.freqRight, 0, engine_.folders.decimalSeparator));
    // A changed text runs the box's handler, which moves its trackbar. A box
    // the user is typing in is left alone until the editing ends.
    if (!LeftFrequencyEdit->hasFocus())
        SetTextIfChanged(LeftFrequencyEdit, FixedText(engine_.generator.freqLeft, 0,
                                                      engine_.folders.decimalSeparator));
    if (!RightFrequencyEdit->hasFocus())
        SetTextIfChanged(RightFrequencyEdit, FixedText(engine_.generator.freqRight, 0,
                                                       engine_.folders.decimalSeparator));

    ShowWaveform();
    const QChar decimal = engine_.folders.decimalSeparator;
    const double msPerSample = engine_.format.msPerSample;
    SetTextIfChanged(LabEditTShift,
                     FixedText(engine_.generator.pulseShift * msPerSample, 2, decimal));
    SetTextIfChanged(LabEditP1Width,
                     FixedText(engine_.generator.pulseWidthLeft * msPerSample, 3, decimal));
    SetTextIfChanged(LabEditP2Width,
                     FixedText(engine_.generator.pulseWidthRight * msPerSample, 3, decimal));
}

}  // namespace tonalyx::ui
