// The driver of the running measurements and the worker's loop around it.
#include "measurements/measurement_driver.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tonalyx::measurements {

void MeasurementDriver::Run(Measurement& measurement, int64_t clockMs) {
    measurement.Start(clockMs);
    const bool listed = Running(measurement);
    if (measurement.Finished()) {
        if (listed) std::erase(running_, &measurement);
    } else if (!listed) {
        running_.push_back(&measurement);
    }
}

void MeasurementDriver::Stop(Measurement& measurement) {
    std::erase(running_, &measurement);
    if (!measurement.Finished()) measurement.Stop();
}

void MeasurementDriver::StopAll() {
    // Taken out first: a Stop may end another's run with it.
    const std::vector<Measurement*> stopping = std::move(running_);
    running_.clear();
    for (Measurement* measurement : stopping)
        if (!measurement->Finished()) measurement->Stop();
}

void MeasurementDriver::Step(Beat beat, int64_t clockMs) {
    DropFinished();
    const Tick tick{beat, clockMs};
    // By index: the list holds only what ran before this step.
    for (size_t i = 0; i < running_.size(); ++i) {
        Measurement& measurement = *running_[i];
        if (measurement.Pace() == beat && !measurement.Finished()) measurement.Step(tick);
    }
    DropFinished();
}

bool MeasurementDriver::Running(const Measurement& measurement) const {
    return std::find(running_.begin(), running_.end(), &measurement) != running_.end();
}

bool MeasurementDriver::Running() const {
    return std::any_of(running_.begin(), running_.end(),
                       [](const Measurement* m) { return !m->Finished(); });
}

void MeasurementDriver::DropFinished() {
    std::erase_if(running_, [](const Measurement* m) { return m->Finished(); });
}

void DriveUntilFinished(MeasurementDriver& driver, const std::function<void()>& wait,
                        const std::atomic<bool>* stop) {
    while (driver.Running()) {
        if (wait)
            wait();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(LookPeriodMs));
        if (stop && stop->load()) {
            driver.StopAll();
            return;
        }
        driver.Step(Beat::Look, SteadyClockMs());
    }
}

int64_t SteadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tonalyx::measurements
