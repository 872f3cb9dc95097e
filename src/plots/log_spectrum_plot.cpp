// Logarithmic dB spectrum plot: the shown spectra in dB over 10 Hz .. 20 kHz.
#include "plots/log_spectrum_plot.h"

#include "core/state.h"
#include "plots/canvas.h"
#include "plots/panel_bitmaps.h"
#include "plots/plot_frame.h"

#include <algorithm>

namespace {

void DrawTrace(Canvas& canvas, const float* magnitudes, const float* binFreq, int L, int T, int R,
               int B) {
    const int lastBin = std::min(MaxBin, SpectrumRowSize - 1);
    DrawLogDbCurve(
        canvas, magnitudes, lastBin, [binFreq](int k) { return binFreq[k]; }, L, T, R, B);
}

}  // namespace

void DrawLogSpectrum(int panel) {
    if (panel < 1 || panel > 2) return;
    QImage& bitmap = SpecBitmap[panel];
    if (bitmap.isNull()) SizePlotBitmap(bitmap, PanelImageWidth, PanelImageHeight);
    Canvas canvas(bitmap);
    const int L = PlotLeft, R = PlotRight, T = PlotTop, B = PlotBottom;

    DrawPlotFrame(canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    DrawPanelHeader(canvas, panel, QStringLiteral("Spectrum - Generator"),
                    QStringLiteral("Spectrum - "));
    DrawLogDbAxes(canvas, L, T, R, B);

    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(TraceColor[panel].Left);
    DrawTrace(canvas, ShownSpectrumLeft[panel], BinFreqLeft, L, T, R, B);
    canvas.SetPenColor(TraceColor[panel].Right);
    DrawTrace(canvas, ShownSpectrumRight[panel], BinFreqRight, L, T, R, B);

    canvas.SetPenColor(ColorBlack);
    canvas.SetPenWidth(1);
}
