// What a pixel of a display panel's plot stands for, as the readout under
// the mouse pointer shows it: time and value on the waveform, frequency and
// level on the spectra. UI thread, from the panel layout and zoom scales.
#pragma once

#include "core/engine.h"

#include <QString>

namespace tonalyx::plots {

enum class PanelPlot { Waveform, LogScaleSpectrum, LinearScaleSpectrum };

// "12.50 ms, 0.503 FS", "1000 Hz, -20.0 dBFS" or "1000 Hz, 50.0 % FS" for the
// pixel (x, y) of `plot` in `panel`; empty outside the plot area. Numbers use
// the locale's decimal separator.
QString PlotReadout(const Engine& engine, PanelPlot plot, int panel, int x, int y);

}  // namespace tonalyx::plots
