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
    if (CurrentEngine().measurements.averageRunning && TheAverageWindow) {
        TheAverageWindow->DrawSpecAverLn();
        TheAverageWindow->ShowCount();
    }
    if (CurrentEngine().measurements.localizationOn) {
        MeasurePulseDelay();
        if (TheLocalizationWindow) TheLocalizationWindow->ShowPulseDelay();
    }
}

bool MeasurementStatusSteps() {
    bool stepped = false;
    if (CurrentEngine().measurements.sweepRunning) {
        if (TheSweepWindow) TheSweepWindow->EditFrequency->setText(FixedText(CurrentEngine().generator.freqLeft, 0));
        stepped = SweepStep();
        if (TheSweepWindow) TheSweepWindow->DrawSineSweepLn();
    }
    if (!CurrentEngine().measurements.sweepRunning && TheSweepWindow) TheSweepWindow->BtnStart->setText(QStringLiteral("Start"));
    return stepped;
}
