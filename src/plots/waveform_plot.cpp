// Waveform plot: the first frames of the panel's latest block, left and right
// channel, over a 10 x 10 dotted grid, optionally in two halves.
#include "plots/waveform_plot.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/plot_cache.h"
#include "plots/plot_frame.h"

#include <algorithm>
#include <mutex>

namespace tonalyx::plots {

namespace {

constexpr uint32_t RecordingRed = 0x6464FF;
constexpr int RecordingFontPoints = 12;
constexpr double SampleSpanSplit = 131072.0;   // sample units over one half, x 2
constexpr double SampleSpanUnsplit = 65536.0;  // sample units over the plot height

struct AmpLabel {
    int scale;
    const char* text;
};
// In full-scale units (1 = 32768 sample units), not in sample counts.
constexpr AmpLabel AmpLabels[] = {{1, "0.01"}, {2, "0.02"}, {5, "0.05"}, {10, "0.1"},
                                  {20, "0.2"}, {50, "0.5"}, {100, "1"}};

bool RecordingShownOn(Engine& engine, int panel) {
    // The pump clears the recording flags when a write fails, so read them
    // under the lock.
    std::lock_guard lock(engine.lock);
    if (!engine.display.recBlink || !engine.recorder.recording) return false;
    if (panel == 1) return engine.recorder.fromInput1 || engine.recorder.fromGenerator;
    return panel == 2 && engine.recorder.fromInput2;
}

}  // namespace

QString WaveTimeLabel(int i, float waveTimeScale, QChar decimal) {
    const double scale = waveTimeScale;
    return FixedText(i * scale, scale < 1.0 ? 1 : 0, decimal)
        .rightJustified(3, QLatin1Char(' '), true);
}

QString WaveAmpLabel(int waveAmpScale, QChar decimal) {
    for (const AmpLabel& label : AmpLabels)
        if (label.scale == waveAmpScale)
            return QString::fromLatin1(label.text).replace(QLatin1Char('.'), decimal);
    return {};
}

namespace {

// Everything but the traces and the recording mark: frame, labels, heading and grid.
void DrawFixedPart(const Engine& engine, Canvas& canvas, int panel) {
    const QChar decimal = engine.folders.decimalSeparator;
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const bool split = engine.display.splitChannels[panel];

    // Frame and amplitude labels.
    DrawPlotFrame(engine, canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    const QString label = WaveAmpLabel(engine.display.waveAmpScale[panel], decimal);
    const QString minusLabel = QLatin1Char('-') + label;
    canvas.TextOut(L - 22, T - 5, label);
    canvas.TextOut(L - 25, B - 5, minusLabel);
    canvas.TextOut(L - 22, T - 17, QStringLiteral("FS"));

    // Heading and legend.
    DrawPanelHeader(engine, canvas, panel, QStringLiteral("WaveForm - Generator"),
                    QStringLiteral("WaveForm - "));

    // Zero and half-scale labels.
    const QString zero = QStringLiteral("  0");
    if (split) {
        canvas.TextOut(L - 25, engine.display.plotMidRow, minusLabel);
        canvas.TextOut(L - 22, engine.display.plotMidRow - 10, label);
        canvas.TextOut(L - 25, engine.display.plotQuarterRow - 5, zero);
        canvas.TextOut(L - 25, engine.display.plotThreeQuarterRow - 5, zero);
    } else {
        canvas.TextOut(L - 25, engine.display.plotMidRow - 5, zero);
    }

    // Time labels and axis title.
    for (int i = 1; i <= 10; ++i)
        canvas.TextOut(L - 10 + (i * (R - L)) / 10, B + 1,
                       WaveTimeLabel(i, engine.display.waveTimeScale[panel], decimal));
    canvas.TextOut((R - L) / 2 + L - 12, B + 12, QStringLiteral("Time [ms]"));

    // Dotted grid.
    canvas.SetBrushColor(ColorBlack);
    canvas.SetPenColor(GridSilver);
    canvas.SetPenStyle(PenStyle::Dot);
    for (int i = 1; i <= 9; ++i) {
        const int x = L + (i * (R - L)) / 10;
        canvas.MoveTo(x, T);
        canvas.LineTo(x, B);
    }
    for (int i = 1; i <= 9; ++i) {
        const int y = T + (i * (B - T)) / 10;
        canvas.MoveTo(L, y);
        canvas.LineTo(R, y);
    }
}

// Drawn over the fixed part: the two traces and the recording mark.
void DrawTraces(const Engine& engine, Canvas& canvas, int panel, int points, double sx, double sy,
                bool recordingMark) {
    const int L = engine.display.plotLeft, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const bool split = engine.display.splitChannels[panel];
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);

    // Left trace, held inside the plot area or, split, the upper half.
    if (points > 0) {
        const int16_t* samples = engine.samples.shownLeft[panel];
        const int zeroRow = split ? engine.display.plotQuarterRow : engine.display.plotMidRow;
        const int lowest = split ? engine.display.plotMidRow : B;
        canvas.SetPenColor(engine.display.traceColor[panel].Left);
        for (int k = 0; k < points; ++k) {
            int y = zeroRow - PixelRound(samples[k] * sy);
            if (y < T) y = T;
            if (y > lowest) y = lowest;
            const int x = L + PixelRound(k * sx);
            if (k == 0) canvas.MoveTo(x, y);
            canvas.LineTo(x, y);
        }
    }
    // Right trace over it, held inside the plot area or the lower half.
    if (points > 0) {
        const int16_t* samples = engine.samples.shownRight[panel];
        const int zeroRow = split ? engine.display.plotThreeQuarterRow : engine.display.plotMidRow;
        const int highest = split ? engine.display.plotMidRow : T;
        canvas.SetPenColor(engine.display.traceColor[panel].Right);
        for (int k = 0; k < points; ++k) {
            int y = zeroRow - PixelRound(samples[k] * sy);
            if (y > B) y = B;
            if (y < highest) y = highest;
            const int x = L + PixelRound(k * sx);
            if (k == 0) canvas.MoveTo(x, y);
            canvas.LineTo(x, y);
        }
    }

    // Blinking mark while this panel's source is recorded.
    if (recordingMark) {
        canvas.SetBrushStyle(BrushStyle::Clear);
        canvas.SetFontColor(RecordingRed);
        canvas.SetFontSize(RecordingFontPoints);
        canvas.TextOut(L + 180, T + 5, QStringLiteral("Recording"));
        canvas.SetFontSize(PlotFontPoints);
    }

    // 11
    canvas.SetPenColor(ColorBlack);
    canvas.SetPenWidth(1);
}

}  // namespace

bool DrawWaveform(Engine& engine, int panel) {
    if (panel < 1 || panel > 2) return false;
    PanelPlots& panels = Panels(engine);
    const unsigned generation = panels.cacheGeneration;
    QImage& bitmap = panels.waveBitmap[panel];
    if (bitmap.isNull()) SizePlotBitmap(bitmap, PanelImageWidth, PanelImageHeight);
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const bool split = engine.display.splitChannels[panel];
    const double timeScale = engine.display.waveTimeScale[panel];

    const int points =
        std::clamp(PixelRound(engine.format.sampleRate * timeScale / 100.0), 0, SourceRowSize);
    const double sx = (R - L) * 100.0 / (engine.format.sampleRate * timeScale);
    const double sy =
        (B - T - 1) * 100.0 /
        (engine.display.waveAmpScale[panel] * (split ? SampleSpanSplit : SampleSpanUnsplit));

    LayerKey key = PanelLayerKey(engine, bitmap, panel);
    key.Add(split);
    key.Add(timeScale);
    key.Add(engine.display.waveAmpScale[panel]);
    const bool recordingMark = RecordingShownOn(engine, panel);
    const std::size_t traceBytes = static_cast<std::size_t>(points) * sizeof(int16_t);
    const std::initializer_list<TraceBytes> traces = {
        {engine.samples.shownLeft[panel], traceBytes},
        {engine.samples.shownRight[panel], traceBytes},
        {&recordingMark, sizeof recordingMark}};
    PlotCache& cache = panels.waveCache[panel];
    if (cache.Unchanged(generation, bitmap, key, traces)) return false;

    {
        Canvas canvas(bitmap);
        if (!cache.RestoreLayer(generation, bitmap, key)) {
            DrawFixedPart(engine, canvas, panel);
            cache.KeepLayer(generation, bitmap, key);
        }
        DrawTraces(engine, canvas, panel, points, sx, sy, recordingMark);
    }
    cache.KeepTraces(generation, bitmap, key, traces);
    return true;
}

}  // namespace tonalyx::plots
