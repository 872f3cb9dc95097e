// The loopback report's pictures: the frequency response and the spectra,
// drawn with QPainter at twice their size on the page (sharp on HiDPI
// screens), log frequency axis from 10 Hz to half the sample rate, the left
// channel solid and the right dashed in colours told apart also without
// colour vision. Any thread; QImage only, no widgets.
#pragma once

#include "report/report_results.h"

#include <QImage>

namespace tonalyx::report {

inline constexpr int ReportPlotWidth = 1200;  // page pixels
inline constexpr int ReportPlotHeight = 440;  // page pixels
inline constexpr int ReportPlotScale = 2;     // image pixels per page pixel

// Response of both channels relative to 1 kHz, on a dB axis wide enough for
// the curve (at least +-1 dB).
QImage DrawResponsePlot(const ReportResults& results);
// A spectrum of both channels in dBFS (a tone reads its level), from 0 dBFS
// down to below its floor. `names`: the legend of chosen channels (empty:
// left and right).
QImage DrawSpectrumPlot(const PlotSpectrum& spectrum, int rate, QChar decimal,
                        const QStringList& names = {});
// The crosstalk matrix of chosen channels as a heat map: the driven channel
// down, the listening one across, each cell coloured by its figure in dB
// (the worst of the three frequencies) and labelled, the diagonal blank, a
// colour scale beside it.
QImage DrawCrosstalkHeatMap(const ReportResults& results);

}  // namespace tonalyx::report
