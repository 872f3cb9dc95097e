// The test-related steps of the main window's 100 ms and 500 ms timers.
#include "measurement_ticks.h"

#include "core/number_format.h"
#include "measurements/localization.h"
#include "ui/localization_window.h"
#include "measurements/sine_sweep.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"

#include <QLineEdit>
#include <QPushButton>

void MeasurementRefreshSteps(tonalyx::Engine& engine) {
    if (engine.measurements.averageRunning && TheAverageWindow) {
        TheAverageWindow->DrawSpecAverLn();
        TheAverageWindow->ShowCount();
    }
    if (engine.measurements.localizationOn) {
        MeasurePulseDelay(engine);
        if (TheLocalizationWindow) TheLocalizationWindow->ShowPulseDelay();
    }
}

bool MeasurementStatusSteps(tonalyx::Engine& engine) {
    bool stepped = false;
    if (engine.measurements.sweepRunning) {
        if (TheSweepWindow)
            TheSweepWindow->EditFrequency->setText(
                FixedText(engine.generator.freqLeft, 0, engine.folders.decimalSeparator));
        stepped = SweepStep(engine);
        if (TheSweepWindow) TheSweepWindow->DrawSineSweepLn();
    }
    if (!engine.measurements.sweepRunning && TheSweepWindow)
        TheSweepWindow->BtnStart->setText(QStringLiteral("Start"));
    return stepped;
}
