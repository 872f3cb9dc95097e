// The spectrum averaging procedure: Start clears the means and the count and
// lets the analyser fold every analysed block in; Stop ends it. UI thread;
// both take AudioLock, which the pump holds for each tick.
#pragma once

// Count 0, means of both sources cleared (bins 0 ... MaxBin), then
// AverageRunning set.
void StartAveraging();
// AverageRunning cleared; the means and the count keep their values.
void StopAveraging();
