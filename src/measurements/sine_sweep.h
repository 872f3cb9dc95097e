// The sine sweep procedure: Start, Stop and the one sweep step that the
// main window's 500 ms status timer performs while SweepRunning is set.
// UI thread; each routine takes the engine's lock for the state the pump
// shares.
#pragma once

#include "core/engine.h"

#include <cstdint>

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
// The plan the next Start uses; the values are held within what a sweep can
// play (start below stop, 10 Hz to 22 kHz, at most 96 points per octave,
// level -100 to 0 dB) and the plan in use is returned.
SweepPlan SetSweepPlan(tonalyx::Engine& engine, const SweepPlan& plan);
const SweepPlan& CurrentSweepPlan();
// Points of a sweep with `plan` (at most SweepTableSize).
int32_t SweepPlanPoints(const SweepPlan& plan);
// Interval of the status tick that performs one sweep step, in ms.
inline constexpr int SweepStepPeriodMs = 500;

// Start: SweepRunning set, both frequencies at the plan's start, the sines at
// its level, SweepCount 0, TestTimeStamp set to the current time. The window
// sets its button caption itself.
void StartSweep(tonalyx::Engine& engine);
// Stop: SweepRunning cleared, generator back to 10 Hz left and 20 Hz right,
// both panels' waveform time scale back to zoom position 1. The stored
// points stay.
void StopSweep(tonalyx::Engine& engine);
// One point: stores source 2's levels and the current frequencies at index
// SweepCount, then moves both frequencies one step up the sweep plan; the
// step after the 20000 Hz point ends the sweep (frequencies 0, time scales
// reset, SweepRunning cleared). With the playback device and input 2 open,
// the levels are those of a captured block that holds only the current
// frequency; while none has come in, the step waits and stores nothing
// (for at most 3 s, then it takes the meter's levels). True when a point
// was stored.
bool SweepStep(tonalyx::Engine& engine);
// The frequency that follows `f` in the sweep plan in use, or 0 after its
// stop frequency.
float NextSweepFrequency(float f);
