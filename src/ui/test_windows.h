// The three test windows, the measurements they show and the one driver
// that feeds those. Created once at program start, the windows hidden; the
// main window's 100 ms refresh and 500 ms status timer step the driver
// through RefreshSteps and StatusSteps, and the windows then show what
// their measurements hold. UI thread.
#pragma once

#include "core/engine.h"
#include "measurements/localization.h"
#include "measurements/measurement_driver.h"
#include "measurements/sine_sweep.h"
#include "measurements/spectrum_average.h"

#include <cstdint>
#include <memory>

namespace tonalyx::ui {

class LocalizationWindow;
class SineSweepWindow;
class SpectrumAverageWindow;

class TestWindows {
  public:
    // The three windows, hidden, on `engine`, which outlives them. Call after
    // the engine's start values.
    explicit TestWindows(Engine& engine);
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    SineSweepWindow& Sweep() { return *sweepWindow_; }
    SpectrumAverageWindow& Average() { return *averageWindow_; }
    LocalizationWindow& Localization() { return *localizationWindow_; }
    const SineSweepWindow& Sweep() const { return *sweepWindow_; }
    const SpectrumAverageWindow& Average() const { return *averageWindow_; }
    const LocalizationWindow& Localization() const { return *localizationWindow_; }

    measurements::SineSweep& SweepMeasurement() { return sweep_; }
    measurements::SpectrumAveraging& AveragingMeasurement() { return averaging_; }
    measurements::Localization& LocalizationMeasurement() { return localization_; }
    measurements::MeasurementDriver& Driver() { return driver_; }

    // The 100 ms refresh: the driver's refresh beat (the localization's
    // pulse delay and position), then, while averaging runs, the averaged
    // spectrum redrawn and the count shown, and while the localization runs,
    // 20 - PulseDelay shown. `clockMs`: the engine's clock.
    void RefreshSteps(int64_t clockMs = measurements::SteadyClockMs());
    // The 500 ms status timer: the driver's status beat (a sweep point); while
    // the sweep ran, the frequency being stored shown and the plot redrawn;
    // when it is not (or no longer) running, the sweep window's button reads
    // "Start". True when a sweep point was stored at this beat: the main
    // window then writes its source-2 level readouts.
    bool StatusSteps(int64_t clockMs = measurements::SteadyClockMs());

  private:
    Engine& engine_;
    // Declared before the windows, which hold references to them.
    measurements::SineSweep sweep_;
    measurements::SpectrumAveraging averaging_;
    measurements::Localization localization_;
    measurements::MeasurementDriver driver_;
    std::unique_ptr<SineSweepWindow> sweepWindow_;
    std::unique_ptr<SpectrumAverageWindow> averageWindow_;
    std::unique_ptr<LocalizationWindow> localizationWindow_;
};

}  // namespace tonalyx::ui
