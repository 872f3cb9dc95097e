// The engine without a window, for the measurement commands: the start
// values that the main window's creation sets at the command's rate, the
// block pump with the device and analysis steps, the device lists, and
// playback and input 2 opened on the chosen devices, on the engine it is
// given (the command line runner's). Nothing of the stored settings is read
// or written. Destroying it closes the devices and stops the pump.
#pragma once

#include "core/engine.h"
#include "measurements/measurement_driver.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>

namespace tonalyx::cli {

// How the engine's blocks move. RealTime: the pump's thread every 20 ms of
// real time, on any devices. VirtualFrames: on the virtual devices only, their
// clock stands still and moves by Tick(), so a run takes no real time and
// every block meets the measurement steps at the same phase each run.
enum class EngineClock { RealTime, VirtualFrames };
// The clock of a measurement command: the virtual devices' own where they
// are in use (a run as fast as the blocks can be made, every step at the
// block phase of the window's on the same clock), else real time.
EngineClock MeasurementClock(const Engine& engine);

// What a command's run of measurements is told at each status beat.
struct DriveHooks {
    // Before the measurements step: empty while the run may go on, else why
    // it ends (the measurements are then stopped).
    std::function<QString()> failure;
    // After the measurements have stepped: the progress line.
    std::function<void()> progress;
};

class HeadlessEngine {
  public:
    // `rate`: one of the supported rates (ChooseLiveRate, live_rate.h).
    explicit HeadlessEngine(Engine& engine, EngineClock clock = EngineClock::RealTime,
                            uint32_t rate = DefaultRate);
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    // Open the playback device and the recording device of input 2. A device
    // that does not take 16-bit stereo at the engine's rate is a usage error;
    // one that fails to open ends the run (CliError with the device layer's
    // reason).
    void OpenPlayback(int device);
    void OpenRecording(int device);

    // Empty while the opened devices are still listed under their numbers
    // and names; otherwise which one went away.
    QString LostDevice() const;

    // With EngineClock::VirtualFrames: one 20 ms pump tick, the virtual
    // devices first moving its frames (882 at 44100 Hz). Does nothing on the
    // pump timer.
    void Tick();
    // The engine's clock in ms since its creation: the ticks' program time on
    // the virtual clock, real time otherwise.
    int64_t ClockMs() const;

    // Feeds `driver` until nothing runs in it, as the main window's timers
    // would: the refresh beat every 100 ms and the status beat every 500 ms
    // (the refresh first where both fall), on the virtual clock after the
    // pump ticks of that time, on real time from two timers of the event
    // loop. Returns why the run ended early (the failure hook's text), or
    // nothing.
    QString Drive(measurements::MeasurementDriver& driver, const DriveHooks& hooks);

    static constexpr int PumpTickMs = 20;  // the pump's period

  private:
    Engine& engine_;  // the command's
    EngineClock clock_;
    int64_t virtualMs_ = 0;  // program time of the ticks so far
    QElapsedTimer realTime_;
    int playback_ = -1;
    int recording_ = -1;
    QString playbackName_;
    QString recordingName_;
};

// Runs the event loop (timers included) for `ms` milliseconds.
void RunFor(int ms);

}  // namespace tonalyx::cli
