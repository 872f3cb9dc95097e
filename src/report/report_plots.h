// The loopback report's pictures in the program's plot style (plot canvas,
// light scheme, dotted silver grid, log frequency axis 10 Hz - 20 kHz): the
// frequency response and the spectra. Any thread; QImage only, no widgets.
#pragma once

#include "report/report_results.h"

#include <QImage>

inline constexpr int ReportPlotWidth = 673;   // pixels, as the test windows' plots
inline constexpr int ReportPlotHeight = 428;  // pixels

// Response of both channels relative to 1 kHz, on a dB axis wide enough for
// the curve (at least +-1 dB).
QImage DrawResponsePlot(const ReportResults& results);
// A spectrum of both channels in dBFS per bin, 0 to -160 dB.
QImage DrawSpectrumPlot(const PlotSpectrum& spectrum);
