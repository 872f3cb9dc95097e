// Linear spectrum plot of a display panel, drawn into its spectrum bitmap from
// the shown spectra. UI thread (100 ms refresh).
#pragma once

#include "core/engine.h"

#include <QString>

namespace tonalyx::plots {

// panel 1 or 2; the caller shows the engine's spectrum bitmap of the panel.
// Returns false when nothing changed since the last drawing and the bitmap was
// left as it was.
bool DrawLinearSpectrum(Engine& engine, int panel);
// Axis label of the linear plot: value right-aligned in 3 characters with 1
// decimal when withDecimal, cut to 3 characters (" 20", "0.5").
QString SpectrumAxisLabel(double value, bool withDecimal, QChar decimal);

}  // namespace tonalyx::plots
