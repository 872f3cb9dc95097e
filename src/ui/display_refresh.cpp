// The 100 ms display refresh: snapshots and the four plots, the recording
// length, the test windows' live values, and the level, frequency and pulse
// readouts. UI thread; AudioLock only around what the pump writes.
#include "core/audio_lock.h"
#include "core/number_format.h"
#include "core/state.h"
#include "dsp/snapshot.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "ui/picture_box.h"
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "plots/panel_bitmaps.h"
#include "plots/peak_hold.h"
#include "plots/waveform_plot.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/test_windows.h"

void MainWindow::DrawPanel(int panel) {
    BuildBinTable();
    {
        // The tone marks come from the same block as the copied spectra.
        std::lock_guard lock(AudioLock);
        TakeSnapshot(panel);
        MarkToneBins();
    }
    UpdatePeaks(panel);
    // A plot whose data and settings did not change is neither drawn nor
    // repainted (a closed input, a stopped generator, a steady tone).
    const bool waveDrawn = DrawWaveform(panel);
    const bool spectrumDrawn = CurrentEngine().display.logSpectrum[panel]
                                   ? DrawLogSpectrum(panel)
                                   : DrawLinearSpectrum(panel);
    // The boxes show the bitmaps themselves: a repaint, no copy.
    PictureBox* wave = panel == 1 ? WaveformImage1 : WaveformImage2;
    PictureBox* spectrum = panel == 1 ? SpectrumImage1 : SpectrumImage2;
    if (&wave->Picture() != &WaveBitmap[panel]) {
        wave->ShowBitmap(&WaveBitmap[panel]);
    } else if (waveDrawn) {
        wave->update();
    }
    if (&spectrum->Picture() != &SpecBitmap[panel]) {
        spectrum->ShowBitmap(&SpecBitmap[panel]);
    } else if (spectrumDrawn) {
        spectrum->update();
    }
}

// Levels of one source into its two readouts: dB with one decimal, or
// amplitudes with none.
void MainWindow::ShowMeterReadouts(int source) {
    Engine& engine = CurrentEngine();
    float left = 0, right = 0;
    {
        std::lock_guard lock(AudioLock);
        left = engine.display.meterInDb ? engine.levels.dbLeft[source] : engine.levels.left[source];
        right =
            engine.display.meterInDb ? engine.levels.dbRight[source] : engine.levels.right[source];
    }
    const int decimals = engine.display.meterInDb ? 1 : 0;
    SetTextIfChanged(source == 1 ? MeterInput1LeftLevel : MeterInput2LeftLevel,
                     FixedText(left, decimals));
    SetTextIfChanged(source == 1 ? MeterInput1RightLevel : MeterInput2RightLevel,
                     FixedText(right, decimals));
}

void MainWindow::RefreshDisplay() {
    Engine& engine = CurrentEngine();
    DrawPanel(1);
    DrawPanel(2);

    UpdateRecordSeconds();
    SetTextIfChanged(LabEditTime, RecordLengthText());

    if (testWindows_) testWindows_->RefreshSteps();

    ShowMeterReadouts(1);
    if (!engine.measurements.sweepRunning) ShowMeterReadouts(2);

    SetTextIfChanged(MeterLeftFrequency, FixedText(engine.generator.freqLeft, 0));
    SetTextIfChanged(MeterRightFrequency, FixedText(engine.generator.freqRight, 0));
    // A changed text runs the box's handler, which moves its trackbar. A box
    // the user is typing in is left alone until the editing ends.
    if (!LeftFrequencyEdit->hasFocus())
        SetTextIfChanged(LeftFrequencyEdit, FixedText(engine.generator.freqLeft, 0));
    if (!RightFrequencyEdit->hasFocus())
        SetTextIfChanged(RightFrequencyEdit, FixedText(engine.generator.freqRight, 0));

    ShowWaveform();
    const double msPerSample = engine.format.msPerSample;
    SetTextIfChanged(LabEditTShift, FixedText(engine.generator.pulseShift * msPerSample, 2));
    SetTextIfChanged(LabEditP1Width, FixedText(engine.generator.pulseWidthLeft * msPerSample, 3));
    SetTextIfChanged(LabEditP2Width, FixedText(engine.generator.pulseWidthRight * msPerSample, 3));
}
