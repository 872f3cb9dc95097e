// Logarithmic dB spectrum plot of a display panel, drawn into its spectrum bitmap
// from the shown spectra. UI thread (100 ms refresh).
#pragma once

#include "core/engine.h"

namespace tonalyx::plots {

// panel 1 or 2; the caller shows the engine's spectrum bitmap of the panel.
// Returns false when nothing changed since the last drawing and the bitmap was
// left as it was.
bool DrawLogSpectrum(Engine& engine, int panel);

}  // namespace tonalyx::plots
