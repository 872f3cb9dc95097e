// Peak hold of the display panels' spectra: for each bin the highest shown
// level since peak hold was switched on (or cleared), drawn by the spectrum
// plots under the live traces; kept in the engine's panel plots
// (panel_plots.h). UI thread only.
#pragma once

#include "core/engine.h"

namespace tonalyx::plots {

// Switches peak hold of `panel` on or off; either way the held peaks start
// afresh.
void SetPeakHold(Engine& engine, int panel, bool on);
// Folds the panel's shown spectra (bins 0..MaxBin) into its peaks while peak
// hold is on.
void UpdatePeaks(Engine& engine, int panel);

}  // namespace tonalyx::plots
