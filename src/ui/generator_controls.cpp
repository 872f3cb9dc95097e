// Handlers of the generator panel: the frequency trackbars and boxes (kept in
// step through FreqEditBusy), the waveform, the pulses and the hidden
// generator switch. UI thread; writes of what the pump reads hold the
// engine's lock.
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/snapshot.h"
#include "plots/zoom_scales.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::plots;

namespace tonalyx::ui {

namespace {

constexpr int kFrequencyPositions = 275;   // trackbar positions 1..275
constexpr double kFrequencyRoot = 141.43;  // sqrt(20000 Hz), about

// The highest frequency the generator can make: half the sample rate
// (22050 Hz at 44100).
int HighestFrequency(const Engine& engine) {
    return static_cast<int>(engine.format.sampleRate / 2);
}

// Samples per position of the shift trackbar: 0.5 ms, a two-hundredth of the
// block (22.05 at 44100 Hz).
double SamplesPerPulseStep(const Engine& engine) { return engine.format.blockFrames / 200.0; }

float& FrequencyLocked(Engine& engine, int channel) {
    return channel == 1 ? engine.generator.freqLeft : engine.generator.freqRight;
}

}  // namespace

// Position P gives 10 * trunc(0.1 * (P * 141.43 / 275)^2) Hz: quadratic, in
// steps of 10 Hz, 0 Hz at position 1 and 20000 Hz at 275.
void MainWindow::FrequencySliderMoved(int channel) {
    if (engine_.generator.freqEditBusy) return;
    const QSlider* bar = channel == 1 ? TrBarFr1 : TrBarFr2;
    const double x = bar->value() * kFrequencyRoot / kFrequencyPositions;
    const double hertz = 10.0 * std::trunc(0.1 * x * x);
    std::lock_guard lock(engine_.lock);
    FrequencyLocked(engine_, channel) = static_cast<float>(hertz);
}

// The typed whole number becomes the frequency; the trackbar follows to the
// nearest position without writing the frequency back. A text that is not a
// whole number (also one still being typed: "", "-") changes nothing here;
// it is reported when the editing ends (FrequencyEntered).
void MainWindow::FrequencyTyped(int channel) {
    const LabeledEdit* edit = channel == 1 ? LeftFrequencyEdit : RightFrequencyEdit;
    QSlider* bar = channel == 1 ? TrBarFr1 : TrBarFr2;
    bool ok = false;
    const int hertz = edit->text().toInt(&ok, 10);
    // Above half the sample rate the generator cannot make the tone: like a
    // text that is not a number, it changes nothing while typed and is
    // reported when the editing ends.
    if (!ok || hertz > HighestFrequency(engine_)) return;
    engine_.generator.freqEditBusy = true;
    {
        std::lock_guard lock(engine_.lock);
        FrequencyLocked(engine_, channel) = static_cast<float>(hertz);
    }
    // A negative frequency is stored, but the square root is undefined: the
    // trackbar stays where it is.
    if (hertz >= 0) {
        const double position = std::nearbyint(std::sqrt(static_cast<double>(hertz)) *
                                               kFrequencyPositions / kFrequencyRoot);
        bar->setValue(static_cast<int>(std::min<double>(position, kFrequencyPositions)));
    }
    engine_.generator.freqEditBusy = false;
}

// Enter or leaving the box: a text that is not a whole number goes back to
// the frequency in use, and the run time's message is shown once; a negative
// number, which the trackbar cannot show, is reported the same way.
void MainWindow::FrequencyEntered(int channel) {
    LabeledEdit* edit = channel == 1 ? LeftFrequencyEdit : RightFrequencyEdit;
    const QString text = edit->text();
    bool ok = false;
    const int hertz = text.toInt(&ok, 10);
    QString& reported = reportedFreqText_[channel - 1];
    if (ok && hertz >= 0 && hertz <= HighestFrequency(engine_)) {
        reported.clear();
        return;
    }
    if (!ok || hertz > HighestFrequency(engine_)) {
        float inUse = 0;
        {
            std::lock_guard lock(engine_.lock);
            inUse = FrequencyLocked(engine_, channel);
        }
        // The box shows the frequency in use before the message box takes
        // the focus, so the focus change finds nothing left to report.
        // The frequency does not change, so the trackbar keeps its place.
        const QSignalBlocker quiet(edit);
        edit->setText(FixedText(inUse, 0, engine_.folders.decimalSeparator));
        engine_.Dialogs().ShowMessage(!ok ? QString("'%1' is not a valid integer value").arg(text)
                                          : QString("A frequency must lie between 0 and %1 Hz.")
                                                .arg(HighestFrequency(engine_)));
        return;
    }
    if (text == reported) return;  // told already
    reported = text;
    engine_.Dialogs().ShowMessage("Invalid floating point operation");
}

void MainWindow::LeftFrequencySliderMoved() { FrequencySliderMoved(1); }
void MainWindow::RightFrequencySliderMoved() { FrequencySliderMoved(2); }
void MainWindow::LeftFrequencyTyped() { FrequencyTyped(1); }
void MainWindow::RightFrequencyTyped() { FrequencyTyped(2); }
void MainWindow::LeftFrequencyEntered() { FrequencyEntered(1); }
void MainWindow::RightFrequencyEntered() { FrequencyEntered(2); }

void MainWindow::ChooseSine() {
    std::lock_guard lock(engine_.lock);
    engine_.generator.phaseLeft = engine_.generator.phaseRight = 0.0f;
    engine_.generator.waveSine = true;
    engine_.generator.waveNoise = false;
    engine_.generator.wavePulse = false;
}

void MainWindow::ChooseWhiteNoise() {
    {
        std::lock_guard lock(engine_.lock);
        engine_.generator.waveSine = false;
        engine_.generator.waveNoise = true;
        engine_.generator.wavePulse = false;
    }
    // Noise starts silent; the user turns the volume up again.
    TrBarVolume->setValue(0);
}

void MainWindow::ChoosePulses() {
    {
        std::lock_guard lock(engine_.lock);
        engine_.generator.waveSine = false;
        engine_.generator.waveNoise = false;
        engine_.generator.wavePulse = true;
    }
    // Both waveform time axes back to 10 ms per division; the thumbs stay.
    SetAxisScale(engine_, 1, 1, true, true);
    SetAxisScale(engine_, 2, 1, true, true);
}

void MainWindow::ShowWaveform() {
    bool sine = false, noise = false, pulse = false;
    {
        std::lock_guard lock(engine_.lock);
        sine = engine_.generator.waveSine;
        noise = engine_.generator.waveNoise;
        pulse = engine_.generator.wavePulse;
    }
    QRadioButton* shown = sine ? RBtnSine : noise ? RBtnWhiteNoise : pulse ? RBtnPulse : nullptr;
    if (!shown || shown->isChecked()) return;
    // The tests switch the waveform without the handlers' side effects (zoom,
    // volume), so the buttons only follow here.
    const QSignalBlocker blockSine(RBtnSine), blockNoise(RBtnWhiteNoise), blockPulse(RBtnPulse);
    shown->setChecked(true);
}

void MainWindow::PulseShiftSliderMoved() {
    std::lock_guard lock(engine_.lock);
    engine_.generator.pulseShift =
        static_cast<int32_t>(std::nearbyint(TrBarTShift->value() * SamplesPerPulseStep(engine_)));
}

void MainWindow::LeftPulseWidthSliderMoved() {
    std::lock_guard lock(engine_.lock);
    engine_.generator.pulseWidthLeft = TrBarP1Width->value();
}

void MainWindow::RightPulseWidthSliderMoved() {
    std::lock_guard lock(engine_.lock);
    engine_.generator.pulseWidthRight = TrBarP2Width->value();
}

void MainWindow::SwitchGenerator() {
    if (ChBoxGenerator->isChecked()) {
        {
            std::lock_guard lock(engine_.lock);
            engine_.generator.phaseLeft = engine_.generator.phaseRight = 0.0f;
            engine_.generator.on = true;
        }
        ShowGeneratorMode();
        engine_.devices.sourceName[1] = "Generator";
        if (engine_.devices.inputOpen[1]) {
            CloseInput(engine_, 1);
            BtnAIn1Open->setText("Open");
        }
    } else {
        {
            std::lock_guard lock(engine_.lock);
            engine_.generator.on = false;
        }
        ShowInputMode();
        engine_.devices.sourceName[1].clear();
        if (engine_.devices.outputOpen) {
            CloseOutput(engine_);
            BtnWOutOpen->setText("Open");
        }
    }
    ClearGeneratorSignal(engine_);
}

}  // namespace tonalyx::ui
