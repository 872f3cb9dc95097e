// The sine sweep as a measurement: Start, Stop and one sweep point per
// status beat (the main window's 500 ms status timer, or the command line's
// loop). UI thread; each step takes the engine's lock for the state the pump
// shares. The tables are the engine's (MeasurementState), which the plot and
// the export read; the plan and the wait for a clean block are the sweep's
// own.
#pragma once

#include "core/engine.h"
#include "measurements/measurement.h"

#include <cstdint>

namespace tonalyx::measurements {

// Points of a full sweep with the steps of 10, 50, 100 and 200 Hz
// (10 Hz ... 20000 Hz).
inline constexpr int32_t SweepPointCount = 280;

// What a sweep plays: from startHz up to stopHz (both played), in the steps
// of 10 Hz below 1 kHz, 50 Hz below 5 kHz, 100 Hz below 10 kHz and 200 Hz
// above (pointsPerOctave 0), or at pointsPerOctave points per octave from
// startHz on; the sines at levelDb below full scale.
struct SweepPlan {
    float startHz = 10.0f;
    float stopHz = 20000.0f;
    int pointsPerOctave = 0;
    float levelDb = 0.0f;
};
inline constexpr float SweepLowestHz = 10.0f, SweepHighestHz = 22000.0f;
inline constexpr int SweepMostPointsPerOctave = 96;
// Points of a sweep with `plan` (at most SweepTableSize).
int32_t SweepPlanPoints(const SweepPlan& plan);
// The frequency that follows `f` in `plan`, or 0 after its stop frequency.
float NextSweepFrequency(const SweepPlan& plan, float f);
// Interval of the status tick that performs one sweep step, in ms.
inline constexpr int SweepStepPeriodMs = 500;

class SineSweep final : public Measurement {
  public:
    // A sweep of `engine`'s generator and tables.
    explicit SineSweep(Engine& engine) : engine_(engine) {}

    // The plan the next Start uses; the values are held within what a sweep
    // can play (start below stop, 10 Hz to 22 kHz, at most 96 points per
    // octave, level -100 to 0 dB) and the plan in use is returned.
    SweepPlan SetPlan(const SweepPlan& plan);
    const SweepPlan& Plan() const { return plan_; }

    Beat Pace() const override { return Beat::Status; }
    // Start: SweepRunning set, both frequencies at the plan's start, the sines
    // at its level, SweepCount 0, TestTimeStamp set to the current time. The
    // window sets its button caption itself.
    void Start(int64_t clockMs) override;
    // One point (SweepStep): stores source 2's levels and the current
    // frequencies at index SweepCount, then moves both frequencies one step up
    // the plan; the step after the plan's last point ends the sweep
    // (frequencies 0, time scales reset, SweepRunning cleared). With the
    // playback device and input 2 open, the levels are those of a captured
    // block that holds only the current frequency; while none has come in,
    // the step waits and stores nothing (for at most 3 s, then it takes the
    // meter's levels).
    void Step(const Tick& tick) override;
    // SweepRunning clear.
    bool Finished() const override;
    // Stop: SweepRunning cleared, generator back to 10 Hz left and 20 Hz
    // right, both panels' waveform time scale back to zoom position 1. The
    // stored points stay.
    void Stop() override;
    // The close of the window: as Stop, but the time scales stay as they are.
    void StopForClose();

    // Whether the last step stored a point (false while it waited).
    bool PointStored() const { return pointStored_; }
    // The frequency of the point the last step stored or waits for.
    float PointHz() const { return pointHz_; }

  private:
    bool PointLevelsLocked(float* left, float* right);
    // SweepRunning cleared and the generator back to its idle frequencies;
    // the caller holds the engine's lock.
    void EndRunLocked();

    Engine& engine_;
    SweepPlan plan_;
    // Status beats the current point has waited for a clean block.
    int waitTicks_ = 0;
    bool pointStored_ = false;
    float pointHz_ = 0.0f;
};

}  // namespace tonalyx::measurements
