// Logarithmic dB spectrum plot: the shown spectra in dB over 10 Hz .. 20 kHz.
#include "plots/log_spectrum_plot.h"

#include "core/state.h"
#include "plots/canvas.h"
#include "plots/color_scheme.h"
#include "plots/panel_bitmaps.h"
#include "plots/peak_hold.h"
#include "plots/plot_cache.h"
#include "plots/plot_frame.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double LogPlotTag = 1;  // in the fixed part's key: the log plot, not the linear one

// Column of every bin's frequency, kept between refreshes: the bin table
// changes only at the tone bins, so nearly every column is looked up instead of
// taking a logarithm again.
struct BinColumns {
    int left = 0, right = 0;  // the axis the columns were computed for; none yet
    float freq[SpectrumRowSize];
    int x[SpectrumRowSize];
    bool filled = false;
};
BinColumns Columns;

int BinColumn(const float* binFreq, int k, int L, int R) {
    if (Columns.left != L || Columns.right != R || !Columns.filled) {
        Columns.filled = true;
        Columns.left = L;
        Columns.right = R;
        // NaN equals no frequency, so every column is computed afresh.
        std::fill(std::begin(Columns.freq), std::end(Columns.freq),
                  std::numeric_limits<float>::quiet_NaN());
    }
    const float f = binFreq[k];
    if (Columns.freq[k] != f) {
        Columns.freq[k] = f;
        Columns.x[k] = LogFreqX(f, L, R);
    }
    return Columns.x[k];
}

void DrawTrace(Canvas& canvas, const float* magnitudes, const float* binFreq, int lastBin, int L,
               int T, int R, int B) {
    DrawLogDbColumns(
        canvas, magnitudes, lastBin, [&](int k) { return BinColumn(binFreq, k, L, R); }, L, T, B);
}

PlotCache LogCache[3];

}  // namespace

bool DrawLogSpectrum(int panel) {
    Engine& engine = CurrentEngine();
    if (panel < 1 || panel > 2) return false;
    QImage& bitmap = SpecBitmap[panel];
    if (bitmap.isNull()) SizePlotBitmap(bitmap, PanelImageWidth, PanelImageHeight);
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const int lastBin = std::min(engine.format.maxBin, SpectrumRowSize - 1);

    LayerKey key = PanelLayerKey(bitmap, panel);
    key.Add(LogPlotTag);
    key.Add(lastBin);
    const std::size_t bytes = static_cast<std::size_t>(std::max(lastBin + 1, 0)) * sizeof(float);
    const std::initializer_list<TraceBytes> traces = {
        {engine.spectra.shownLeft[panel], bytes}, {engine.spectra.shownRight[panel], bytes},
        {engine.spectra.binFreq[1], bytes},       {engine.spectra.binFreq[2], bytes},
        {&PeakHold[panel], sizeof(bool)},         {PeakSpectrumLeft[panel], bytes},
        {PeakSpectrumRight[panel], bytes}};
    PlotCache& cache = LogCache[panel];
    if (cache.Unchanged(bitmap, key, traces)) return false;

    {
        Canvas canvas(bitmap);
        if (!cache.RestoreLayer(bitmap, key)) {
            DrawPlotFrame(canvas, canvas.Width(), canvas.Height(), L, T, R, B);
            DrawPanelHeader(canvas, panel, QStringLiteral("Spectrum - Generator"),
                            QStringLiteral("Spectrum - "));
            DrawLogDbAxes(canvas, L, T, R, B);
            cache.KeepLayer(bitmap, key);
        }
        canvas.SetPenStyle(PenStyle::Solid);
        canvas.SetPenWidth(1);
        if (lastBin >= 0 && PeakHold[panel]) {
            // The held peaks under the live traces, in paler colours.
            canvas.SetPenColor(TowardBackground(engine.display.traceColor[panel].Left));
            DrawTrace(canvas, PeakSpectrumLeft[panel], engine.spectra.binFreq[1], lastBin, L, T, R,
                      B);
            canvas.SetPenColor(TowardBackground(engine.display.traceColor[panel].Right));
            DrawTrace(canvas, PeakSpectrumRight[panel], engine.spectra.binFreq[2], lastBin, L, T, R,
                      B);
        }
        if (lastBin >= 0) {
            canvas.SetPenColor(engine.display.traceColor[panel].Left);
            DrawTrace(canvas, engine.spectra.shownLeft[panel], engine.spectra.binFreq[1], lastBin,
                      L, T, R, B);
            canvas.SetPenColor(engine.display.traceColor[panel].Right);
            DrawTrace(canvas, engine.spectra.shownRight[panel], engine.spectra.binFreq[2], lastBin,
                      L, T, R, B);
        }
        canvas.SetPenColor(ColorBlack);
        canvas.SetPenWidth(1);
    }
    cache.KeepTraces(bitmap, key, traces);
    return true;
}
