// Logarithmic dB spectrum plot: the shown spectra in dB over 10 Hz .. 20 kHz.
#include "plots/log_spectrum_plot.h"

#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/color_scheme.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/plot_cache.h"
#include "plots/plot_frame.h"

#include <algorithm>
#include <limits>

namespace tonalyx::plots {

namespace {

constexpr double LogPlotTag = 1;  // in the fixed part's key: the log plot, not the linear one

// Column of bin k's frequency, from the columns kept between refreshes.
int BinColumn(BinColumns& columns, const float* binFreq, int k, int L, int R) {
    // Both panels and both channels share this one table, so it is valid for a single axis at a
    // time. freq and x hold no values before the first fill, which is why filled is tested before
    // either is read.
    if (columns.left != L || columns.right != R || !columns.filled) {
        columns.filled = true;
        columns.left = L;
        columns.right = R;
        // NaN equals no frequency, so every column is computed afresh.
        std::fill(std::begin(columns.freq), std::end(columns.freq),
                  std::numeric_limits<float>::quiet_NaN());
    }
    const float f = binFreq[k];
    // Left traces pass binFreq[1] and right traces binFreq[2]. Where the two differ at bin k, the
    // entry is computed again at each change of table, which costs a logarithm but never returns a
    // column of the other table.
    if (columns.freq[k] != f) {
        columns.freq[k] = f;
        columns.x[k] = LogFreqX(f, L, R);
    }
    return columns.x[k];
}

void DrawTrace(Canvas& canvas, BinColumns& columns, const float* magnitudes, const float* binFreq,
               int lastBin, int L, int T, int R, int B) {
    // The curve starts at column L with magnitudes[0] and asks for columns from bin 1 on, so bin
    // 0's frequency never reaches the logarithm. magnitudes[0] is read in any case, so lastBin
    // must be at least 0.
    DrawLogDbColumns(
        canvas, magnitudes, lastBin, [&](int k) { return BinColumn(columns, binFreq, k, L, R); }, L,
        T, B);
}

}  // namespace

bool DrawLogSpectrum(Engine& engine, int panel) {
    if (panel < 1 || panel > 2) return false;
    PanelPlots& panels = Panels(engine);
    const unsigned generation = panels.cacheGeneration;
    BinColumns& columns = panels.logColumns;
    QImage& bitmap = panels.specBitmap[panel];
    if (bitmap.isNull()) SizePlotBitmap(bitmap, PanelImageWidth, PanelImageHeight);
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    // Keeps every index inside the spectrum rows. A negative maxBin stays negative: bytes becomes
    // 0 and the frame is drawn without traces.
    const int lastBin = std::min(engine.format.maxBin, SpectrumRowSize - 1);

    LayerKey key = PanelLayerKey(engine, bitmap, panel);
    key.Add(LogPlotTag);
    key.Add(lastBin);
    const std::size_t bytes = static_cast<std::size_t>(std::max(lastBin + 1, 0)) * sizeof(float);
    // The peakHold flag is listed beside the peaks because switching hold on with all peaks at
    // zero changes no peak value, yet adds two lines to the plot.
    const std::initializer_list<TraceBytes> traces = {
        {engine.spectra.shownLeft[panel], bytes}, {engine.spectra.shownRight[panel], bytes},
        {engine.spectra.binFreq[1], bytes},       {engine.spectra.binFreq[2], bytes},
        {&panels.peakHold[panel], sizeof(bool)},  {panels.peakLeft[panel], bytes},
        {panels.peakRight[panel], bytes}};
    PlotCache& cache = panels.logCache[panel];
    if (cache.Unchanged(generation, bitmap, key, traces)) return false;

    {
        // The inner block destroys the canvas before KeepTraces reads the bitmap's cacheKey, so
        // the key is taken after the last drawing.
        Canvas canvas(bitmap);
        if (!cache.RestoreLayer(generation, bitmap, key)) {
            DrawPlotFrame(engine, canvas, canvas.Width(), canvas.Height(), L, T, R, B);
            DrawPanelHeader(engine, canvas, panel, QStringLiteral("Spectrum - Generator"),
                            QStringLiteral("Spectrum - "));
            DrawLogDbAxes(engine, canvas, L, T, R, B);
            // Kept before any trace is drawn; later, a restored layer would otherwise bring old
            // curves back with it.
            cache.KeepLayer(generation, bitmap, key);
        }
        // A restored layer skips the frame and axis calls, so the pen they would leave behind
        // cannot be relied on here.
        canvas.SetPenStyle(PenStyle::Solid);
        canvas.SetPenWidth(1);
        if (lastBin >= 0 && panels.peakHold[panel]) {
            // The held peaks under the live traces, in paler colours.
            canvas.SetPenColor(TowardBackground(engine, engine.display.traceColor[panel].Left));
            DrawTrace(canvas, columns, panels.peakLeft[panel], engine.spectra.binFreq[1], lastBin,
                      L, T, R, B);
            canvas.SetPenColor(TowardBackground(engine, engine.display.traceColor[panel].Right));
            DrawTrace(canvas, columns, panels.peakRight[panel], engine.spectra.binFreq[2], lastBin,
                      L, T, R, B);
        }
        if (lastBin >= 0) {
            canvas.SetPenColor(engine.display.traceColor[panel].Left);
            DrawTrace(canvas, columns, engine.spectra.shownLeft[panel], engine.spectra.binFreq[1],
                      lastBin, L, T, R, B);
            canvas.SetPenColor(engine.display.traceColor[panel].Right);
            DrawTrace(canvas, columns, engine.spectra.shownRight[panel], engine.spectra.binFreq[2],
                      lastBin, L, T, R, B);
        }
        canvas.SetPenColor(ColorBlack);
        canvas.SetPenWidth(1);
    }
    // Takes the same key and trace list that Unchanged was given, since the next refresh compares
    // the blocks in this order.
    cache.KeepTraces(generation, bitmap, key, traces);
    return true;
}

}  // namespace tonalyx::plots
