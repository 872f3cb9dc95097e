// The spectrum averaging procedure: Start clears the means and the count and
// lets the analyser fold every analysed block in; Stop ends it. UI thread;
// both take the engine's lock, which the pump holds for each tick.
#pragma once

#include "core/engine.h"

// Count 0, means of both sources cleared (bins 0 ... MaxBin), then
// AverageRunning set.
void StartAveraging(tonalyx::Engine& engine);
// AverageRunning cleared; the means and the count keep their values.
void StopAveraging(tonalyx::Engine& engine);
