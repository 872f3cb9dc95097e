// Waveform plot of a display panel, drawn into its waveform bitmap from the
// shown samples. UI thread (100 ms refresh).
#pragma once

#include "core/engine.h"

#include <QString>

namespace tonalyx::plots {

// panel 1 or 2; the caller shows the engine's waveform bitmap of the panel.
// Returns false when nothing changed since the last drawing and the bitmap was
// left as it was.
bool DrawWaveform(Engine& engine, int panel);

// Amplitude label of a WaveAmpScale value in full-scale units ("1" for 100,
// "0.01" for 1); empty for other values.
// The locale's decimal separator stands in the fractions.
QString WaveAmpLabel(int waveAmpScale, QChar decimal);
// Time label i (1..10) for WaveTimeScale: i x scale right-aligned in 3 characters,
// 1 decimal below 1 ms per division, cut to 3 characters ("100", "0.5").
QString WaveTimeLabel(int i, float waveTimeScale, QChar decimal);

}  // namespace tonalyx::plots
