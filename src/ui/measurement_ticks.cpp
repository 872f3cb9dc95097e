// The test-related steps of the main window's 100 ms and 500 ms timers.
#include "measurement_ticks.h"

#include "core/number_format.h"
#include "core/state.h"
#include "measurements/localization.h"
#include "ui/localization_window.h"
#include "measurements/sine_sweep.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"

#include <QLineEdit>
#include <QPushButton>

void MeasurementRefreshSteps() {
    if (AverageRunning && FSpectrumAverage) {
        FSpectrumAverage->DrawSpecAverLn();
        FSpectrumAverage->ShowCount();
    }
    if (LocalizationOn) {
        MeasurePulseDelay();
        if (FormPropagation) FormPropagation->ShowPulseDelay();
    }
}

bool MeasurementStatusSteps() {
    bool stepped = false;
    if (SweepRunning) {
        if (FormSineTest) FormSineTest->EditFrequency->setText(FixedText(FreqLeft, 0));
        stepped = SweepStep();
        if (FormSineTest) FormSineTest->DrawSineSweepLn();
    }
    if (!SweepRunning && FormSineTest) FormSineTest->BtnStart->setText(QStringLiteral("Start"));
    return stepped;
}
