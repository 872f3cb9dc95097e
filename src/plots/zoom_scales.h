// The zoom scales of the panel plots: which time, amplitude or frequency span
// each position of the eight zoom trackbars selects. UI thread.
#pragma once

#include "core/engine.h"

namespace tonalyx::plots {

// Sets WaveTimeScale, WaveAmpScale, SpecFreqSpan or SpecAmpScale of `panel`
// (chosen by the two flags) to the value of trackbar `position`; a position
// with no value, or a panel other than 1 or 2, changes nothing.
void SetAxisScale(Engine& engine, int panel, int position, bool isTimeOrFrequencyAxis,
                  bool isWaveform);

}  // namespace tonalyx::plots
