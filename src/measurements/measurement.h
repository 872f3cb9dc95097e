// What every measurement is to the driver that feeds it (measurement_driver.h):
// a state machine that is started, stepped on one beat with the engine's
// clock, and that finishes by itself or is stopped. Its results are its own
// (the concrete class says how to read them). No widgets: a window or a
// command shows what a measurement holds.
//
// Thread: one thread starts, steps and stops a measurement, the thread of the
// driver it runs in (the UI thread, a command's main thread, or a worker).
#pragma once

#include <cstdint>

namespace tonalyx::measurements {

// The beats a measurement can step on.
enum class Beat {
    // Every look at a run's own device buffers: a worker's loop, every few ms.
    Look,
    // The 100 ms display refresh.
    Refresh,
    // The 500 ms status tick.
    Status,
};

// The periods of the refresh and status beats, as the main window's timers
// give them, in ms.
inline constexpr int RefreshBeatMs = 100;
inline constexpr int StatusBeatMs = 500;

// One step: its beat and the engine's clock in ms. The clock is the driver
// caller's: program time on the virtual devices' clock, the steady clock
// otherwise; only differences of it mean anything.
struct Tick {
    Beat beat = Beat::Refresh;
    int64_t clockMs = 0;
};

class Measurement {
  public:
    Measurement() = default;
    virtual ~Measurement() = default;
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    // The beat it steps on.
    virtual Beat Pace() const = 0;
    // Begins a run at `clockMs`. A run that cannot begin (a device that does
    // not open) is finished when this returns, its reason in its results.
    virtual void Start(int64_t clockMs) = 0;
    // One step of a running measurement, on its beat.
    virtual void Step(const Tick& tick) = 0;
    // True once the run has ended, by itself, by Stop or by its window.
    virtual bool Finished() const = 0;
    // Ends a run early; what it holds so far stays.
    virtual void Stop() = 0;
};

}  // namespace tonalyx::measurements
