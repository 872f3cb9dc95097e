// The test-related steps of the main window's two timers: the 100 ms display
// refresh and the 500 ms status timer call these (UI thread). The test
// windows must exist (CreateTestWindows).
#pragma once

#include "core/engine.h"

// 100 ms refresh: while averaging runs, redraw the averaged spectrum and show
// the count; while the localization window is shown, measure the pulse
// delay and show 20 - PulseDelay.
void MeasurementRefreshSteps(tonalyx::Engine& engine);

// 500 ms status timer: while the sweep runs, show the frequency being
// stored, perform one sweep step and redraw the sweep plot; when it is not
// (or no longer) running, the sweep window's button reads "Start".
// Returns true when a sweep step stored a point at this tick; the main
// window then writes its source-2 level readouts.
bool MeasurementStatusSteps(tonalyx::Engine& engine);
