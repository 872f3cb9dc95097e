// The one driver that feeds the running measurements: the window's timers
// call Step with the refresh and status beats (ui/test_windows.cpp), the
// command line's loop calls it on real time or on the virtual devices' clock
// (cli/headless_engine.cpp), and a worker thread runs a report's duplex run
// or a glitch hunt with DriveUntilFinished, a look every few milliseconds.
//
// Thread: a driver and the measurements it runs belong to the one thread
// that calls it; it never runs on the pump's thread. It takes no lock: the
// measurements take the engine's lock themselves where they touch what the
// pump shares.
#pragma once

#include "measurements/measurement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace tonalyx::measurements {

class MeasurementDriver {
  public:
    // Starts `measurement` at `clockMs` and feeds it from the next step on,
    // unless it finished at its start. Starting one that runs starts it
    // afresh.
    void Run(Measurement& measurement, int64_t clockMs);
    // Ends `measurement` early (its Stop) unless it has finished, and feeds
    // it no more.
    void Stop(Measurement& measurement);
    // Ends every running measurement early, in the order they were started.
    void StopAll();
    // Steps every running measurement whose pace is `beat`, in the order they
    // were started. One that has finished, in its step or elsewhere (its
    // window stopped it), is fed no more.
    void Step(Beat beat, int64_t clockMs);

    // Whether `measurement` is being fed.
    bool Running(const Measurement& measurement) const;
    // Whether any measurement is being fed.
    bool Running() const;

  private:
    void DropFinished();

    std::vector<Measurement*> running_;  // in the order they were started
};

// Feeds `driver` on this thread until nothing runs in it: before each look
// `wait` (empty: a sleep of LookPeriodMs; tests advance the virtual devices'
// clock instead), then one Look beat on the steady clock. Once `stop` is set,
// every measurement is stopped instead and the feeding ends.
void DriveUntilFinished(MeasurementDriver& driver, const std::function<void()>& wait,
                        const std::atomic<bool>* stop = nullptr);
inline constexpr int LookPeriodMs = 5;

// The steady clock in ms, for a driver that runs on real time.
int64_t SteadyClockMs();

}  // namespace tonalyx::measurements
