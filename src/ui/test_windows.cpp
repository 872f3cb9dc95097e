// The test windows, their measurements, and the timer steps that feed them.
#include "test_windows.h"

#include "core/number_format.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"

#include <QLineEdit>
#include <QPushButton>

using tonalyx::measurements::Beat;

TestWindows::TestWindows()
    : sweepWindow_(std::make_unique<SineSweepWindow>(sweep_, driver_)),
      averageWindow_(std::make_unique<SpectrumAverageWindow>(averaging_, driver_)),
      localizationWindow_(std::make_unique<LocalizationWindow>(localization_, driver_)) {}

TestWindows::~TestWindows() = default;

void TestWindows::RefreshSteps(int64_t clockMs) {
    driver_.Step(Beat::Refresh, clockMs);
    if (!averaging_.Finished()) {
        averageWindow_->DrawSpecAverLn();
        averageWindow_->ShowCount();
    }
    if (!localization_.Finished()) localizationWindow_->ShowPulseDelay();
}

bool TestWindows::StatusSteps(int64_t clockMs) {
    const bool sweeping = driver_.Running(sweep_);
    driver_.Step(Beat::Status, clockMs);
    if (sweeping) {
        sweepWindow_->EditFrequency->setText(FixedText(sweep_.PointHz(), 0));
        sweepWindow_->DrawSineSweepLn();
    }
    if (sweep_.Finished()) sweepWindow_->BtnStart->setText(QStringLiteral("Start"));
    return sweeping && sweep_.PointStored();
}
