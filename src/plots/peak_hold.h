// Peak hold of the display panels' spectra: for each bin the highest shown
// level since peak hold was switched on (or cleared), drawn by the spectrum
// plots under the live traces. UI thread only.
#pragma once

#include "core/state.h"

extern bool PeakHold[3];  // per panel
extern float PeakSpectrumLeft[3][SpectrumRowSize];
extern float PeakSpectrumRight[3][SpectrumRowSize];

// Switches peak hold of `panel` on or off; either way the held peaks start
// afresh.
void SetPeakHold(int panel, bool on);
// Folds the panel's shown spectra (bins 0..MaxBin) into its peaks while peak
// hold is on.
void UpdatePeaks(int panel);
