// Linear spectrum plot: magnitudes of the shown spectra in percent of full
// scale over 0 Hz .. the selected span.
#include "plots/linear_spectrum_plot.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/color_scheme.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/plot_cache.h"
#include "plots/plot_frame.h"

#include <algorithm>

namespace tonalyx::plots {

namespace {

void DrawTrace(Canvas& canvas, const float* magnitudes, const float* binFreq, int bins, int L,
               int T, int B, double sx, double sy) {
    auto row = [&](float magnitude) {
        int y = B - PixelRound(magnitude * sy);
        if (y <= T) y = T + 1;
        return y;
    };
    canvas.MoveTo(L, row(magnitudes[0]));
    for (int k = 1; k <= bins; ++k)
        canvas.LineTo(L + PixelRound(binFreq[k] * sx), row(magnitudes[k]));
}

constexpr double LinearPlotTag = 2;  // in the fixed part's key: the linear plot

// Frame, heading, axis labels and dotted grid.
void DrawFixedPart(const Engine& engine, Canvas& canvas, int panel) {
    const QChar decimal = engine.folders.decimalSeparator;
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const int span = engine.display.specFreqSpan[panel];   // kHz
    const int scale = engine.display.specAmpScale[panel];  // percent
    DrawPlotFrame(engine, canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    DrawPanelHeader(engine, canvas, panel, QStringLiteral("Spectrum - Generator"),
                    QStringLiteral("Spectrum - "));
    canvas.TextOut(L - 20, T - 17, QStringLiteral("% FS"));

    for (int i = 1; i <= 10; ++i)
        canvas.TextOut(L - 20, B - (i * (B - T)) / 10 - 5,
                       SpectrumAxisLabel(i * scale / 10.0, scale < 10, decimal));
    for (int i = 0; i <= 10; ++i)
        canvas.TextOut(L - 8 + (i * (R - L)) / 10, B + 2,
                       SpectrumAxisLabel(i * span / 10.0, span < 10, decimal));
    // The tick labels count kilohertz.
    canvas.TextOut((R - L) / 2 + L - 25, B + 12, QStringLiteral("Frequency [kHz]"));

    canvas.SetBrushColor(ColorBlack);
    canvas.SetPenColor(GridSilver);
    canvas.SetPenStyle(PenStyle::Dot);
    for (int i = 1; i <= 9; ++i) {
        const int y = B - (i * (B - T)) / 10;
        canvas.MoveTo(L, y);
        canvas.LineTo(R, y);
        const int x = L + (i * (R - L)) / 10;
        canvas.MoveTo(x, T);
        canvas.LineTo(x, B);
    }
}

}  // namespace

QString SpectrumAxisLabel(double value, bool withDecimal, QChar decimal) {
    return FixedText(value, withDecimal ? 1 : 0, decimal).rightJustified(3, QLatin1Char(' '), true);
}

bool DrawLinearSpectrum(Engine& engine, int panel) {
    if (panel < 1 || panel > 2) return false;
    PanelPlots& panels = Panels(engine);
    const unsigned generation = panels.cacheGeneration;
    QImage& bitmap = panels.specBitmap[panel];
    if (bitmap.isNull()) SizePlotBitmap(bitmap, PanelImageWidth, PanelImageHeight);
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const int span = engine.display.specFreqSpan[panel];   // kHz
    const int scale = engine.display.specAmpScale[panel];  // percent

    const double sx = (R - L) / (span * 1000.0);
    const int bins =
        std::clamp(PixelRound(span * 1000.0 / engine.format.binWidth), 0, SpectrumRowSize - 1);
    const double sy = (B - T) * 100.0 / (scale * FullScale);

    LayerKey key = PanelLayerKey(engine, bitmap, panel);
    key.Add(LinearPlotTag);
    key.Add(span);
    key.Add(scale);
    const std::size_t bytes = static_cast<std::size_t>(bins + 1) * sizeof(float);
    const std::initializer_list<TraceBytes> traces = {
        {engine.spectra.shownLeft[panel], bytes}, {engine.spectra.shownRight[panel], bytes},
        {engine.spectra.binFreq[1], bytes},       {engine.spectra.binFreq[2], bytes},
        {&panels.peakHold[panel], sizeof(bool)},  {panels.peakLeft[panel], bytes},
        {panels.peakRight[panel], bytes}};
    PlotCache& cache = panels.linearCache[panel];
    if (cache.Unchanged(generation, bitmap, key, traces)) return false;

    {
        Canvas canvas(bitmap);
        if (!cache.RestoreLayer(generation, bitmap, key)) {
            DrawFixedPart(engine, canvas, panel);
            cache.KeepLayer(generation, bitmap, key);
        }
        canvas.SetPenStyle(PenStyle::Solid);
        canvas.SetPenWidth(1);
        if (panels.peakHold[panel]) {
            // The held peaks under the live traces, in paler colours.
            canvas.SetPenColor(TowardBackground(engine, engine.display.traceColor[panel].Left));
            DrawTrace(canvas, panels.peakLeft[panel], engine.spectra.binFreq[1], bins, L, T, B, sx,
                      sy);
            canvas.SetPenColor(TowardBackground(engine, engine.display.traceColor[panel].Right));
            DrawTrace(canvas, panels.peakRight[panel], engine.spectra.binFreq[2], bins, L, T, B, sx,
                      sy);
        }
        canvas.SetPenColor(engine.display.traceColor[panel].Left);
        DrawTrace(canvas, engine.spectra.shownLeft[panel], engine.spectra.binFreq[1], bins, L, T, B,
                  sx, sy);
        canvas.SetPenColor(engine.display.traceColor[panel].Right);
        DrawTrace(canvas, engine.spectra.shownRight[panel], engine.spectra.binFreq[2], bins, L, T,
                  B, sx, sy);
        canvas.SetPenColor(ColorBlack);
    }
    cache.KeepTraces(generation, bitmap, key, traces);
    return true;
}

}  // namespace tonalyx::plots
