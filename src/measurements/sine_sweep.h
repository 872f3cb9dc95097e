// The sine sweep procedure: Start, Stop and the one sweep step that the
// main window's 500 ms status timer performs while SweepRunning is set.
// UI thread; each routine takes AudioLock for the state the pump shares.
#pragma once

#include <cstdint>

// Points of a full sweep (10 Hz ... 20000 Hz).
inline constexpr int32_t SweepPointCount = 280;
// Interval of the status tick that performs one sweep step, in ms.
inline constexpr int SweepStepPeriodMs = 500;

// Start: SweepRunning set, both frequencies 10 Hz, SweepCount 0, TestTimeStamp
// set to the current time. The window sets its button caption itself.
void StartSweep();
// Stop: SweepRunning cleared, generator back to 10 Hz left and 20 Hz right,
// both panels' waveform time scale back to zoom position 1. The stored
// points stay.
void StopSweep();
// One point: stores source 2's levels and the current frequencies at index
// SweepCount, then moves both frequencies one step up the sweep plan; the
// step after the 20000 Hz point ends the sweep (frequencies 0, time scales
// reset, SweepRunning cleared). With the playback device and input 2 open,
// the levels are those of a captured block that holds only the current
// frequency; while none has come in, the step waits and stores nothing
// (for at most 3 s, then it takes the meter's levels). True when a point
// was stored.
bool SweepStep();
// The frequency that follows `f` in the sweep plan, or 0 after 20000 Hz.
float NextSweepFrequency(float f);
