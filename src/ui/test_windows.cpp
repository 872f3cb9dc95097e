// The test windows, their measurements, and the timer steps that feed them.
#include "test_windows.h"

#include "core/number_format.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"

#include <QLineEdit>
#include <QPushButton>

namespace tonalyx::ui {

using measurements::Beat;

TestWindows::TestWindows(Engine& engine)
    : engine_(engine),
      sweep_(engine),
      averaging_(engine),
      localization_(engine),
      sweepWindow_(std::make_unique<SineSweepWindow>(engine, sweep_, driver_)),
      averageWindow_(std::make_unique<SpectrumAverageWindow>(engine, averaging_, driver_)),
      localizationWindow_(std::make_unique<LocalizationWindow>(engine, localization_, driver_)) {}

// Defined here because deleting through the unique_ptr members needs the complete window classes,
// which the header only forward-declares.
TestWindows::~TestWindows() = default;

void TestWindows::RefreshSteps(int64_t clockMs) {
    // Stepped first, so the windows draw what the measurements hold after this beat.
    driver_.Step(Beat::Refresh, clockMs);
    if (!averaging_.Finished()) {
        averageWindow_->DrawSpecAverLn();
        averageWindow_->ShowCount();
    }
    if (!localization_.Finished()) localizationWindow_->ShowPulseDelay();
}

bool TestWindows::StatusSteps(int64_t clockMs) {
    // Read before the step, which may end the sweep: the beat that stores the last point still
    // updates the frequency and plot and can return true.
    const bool sweeping = driver_.Running(sweep_);
    driver_.Step(Beat::Status, clockMs);
    if (sweeping) {
        sweepWindow_->EditFrequency->setText(
            FixedText(sweep_.PointHz(), 0, engine_.folders.decimalSeparator));
        sweepWindow_->DrawSineSweepLn();
    }
    // Runs on each beat while the sweep is finished, so the caption comes back without the window
    // being told of the end.
    if (sweep_.Finished()) sweepWindow_->BtnStart->setText(QStringLiteral("Start"));
    return sweeping && sweep_.PointStored();
}

}  // namespace tonalyx::ui
