// Logarithmic dB spectrum plot of a display panel, drawn into SpecBitmap[panel]
// from the shown spectra. UI thread (100 ms refresh).
#pragma once

// panel 1 or 2; the caller copies SpecBitmap[panel] onto its on-screen image.
// Returns false when nothing changed since the last drawing and the bitmap was
// left as it was.
bool DrawLogSpectrum(int panel);
