// Averaged spectrum chart: up to four averaged spectra in dB over 10 Hz .. 20 kHz.
#include "plots/average_plot.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/color_scheme.h"
#include "plots/plot_frame.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tonalyx::plots {

namespace {

// The chart's bins: 0 to the last below 20 kHz, the highest bin but one
// (1857 at 44100 Hz), with the bin width of the rate they were taken at.
struct ChartBins {
    int last = -1;
    double width = 0.0;
};

// The chart's bins of the four averages, copied under the engine's lock so
// that the drawing itself runs without it.
struct AverageCopy {
    ChartBins chart;
    std::vector<float> bins;
    // The bins of one source (1, 2) and channel (1 left, 2 right).
    const float* Of(int source, int channel) const {
        return bins.data() + ((source - 1) * 2 + channel - 1) * Stride();
    }
    int Stride() const { return chart.last + 1; }
};

AverageCopy CopyAverages(Engine& engine) {
    AverageCopy copy;
    std::lock_guard lock(engine.lock);
    copy.chart = ChartBins{std::clamp(engine.format.maxBin - 1, -1, SpectrumRowSize - 1),
                           engine.format.binWidth};
    copy.bins.resize(4 * static_cast<size_t>(copy.Stride()));
    float* to = copy.bins.data();
    for (int source = 1; source <= 2; ++source)
        for (int channel = 1; channel <= 2; ++channel, to += copy.Stride())
            std::copy_n(engine.spectra.average[source][channel], copy.Stride(), to);
    return copy;
}

void DrawCurve(Canvas& canvas, const float* average, const ChartBins& bins, uint32_t color, int L,
               int T, int R, int B) {
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(color);
    // The bin frequencies are k times the bin width here, without the
    // tone-bin correction.
    DrawLogDbCurve(
        canvas, average, bins.last, [&bins](int k) { return k * bins.width; }, L, T, R, B);
}

// Black or white, whichever reads better on the plot background.
uint32_t TextColorOnBackground(const Engine& engine) {
    const int red = engine.display.plotBackground & 0xFF,
              green = (engine.display.plotBackground >> 8) & 0xFF,
              blue = (engine.display.plotBackground >> 16) & 0xFF;
    return (299 * red + 587 * green + 114 * blue) / 1000 < 128 ? 0xFFFFFFu : ColorBlack;
}

struct LegendEntry {
    QString name;
    uint32_t color;
};

// The names and colours of the curves drawn, in a box in the plot's upper
// right corner: a short line of the curve's colour and its name.
void DrawLegend(const Engine& engine, Canvas& canvas, const std::vector<LegendEntry>& entries,
                int T, int R) {
    if (entries.empty()) return;
    constexpr int RowHeight = 14, LineLength = 20, Pad = 5;
    int textWidth = 0;
    for (const LegendEntry& entry : entries)
        textWidth = std::max(textWidth, canvas.TextWidth(entry.name));
    const int width = Pad + LineLength + Pad + textWidth + Pad;
    const int height = Pad + static_cast<int>(entries.size()) * RowHeight + Pad - 2;
    const int left = R - 6 - width, top = T + 6;
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(GridSilver);
    canvas.SetBrushStyle(BrushStyle::Solid);
    canvas.SetBrushColor(engine.display.plotBackground);
    canvas.Rectangle(left, top, left + width, top + height);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetFontColor(TextColorOnBackground(engine));
    int y = top + Pad;
    for (const LegendEntry& entry : entries) {
        canvas.SetPenWidth(2);
        canvas.SetPenColor(entry.color);
        canvas.MoveTo(left + Pad, y + 6);
        canvas.LineTo(left + Pad + LineLength, y + 6);
        canvas.TextOut(left + Pad + LineLength + Pad, y - 1, entry.name);
        y += RowHeight;
    }
    canvas.SetPenWidth(1);
}

QString SourceTitle(const Engine& engine, int source) {
    if (source == 1 && engine.generator.on) return QStringLiteral("Generator");
    if (!engine.devices.sourceName[source].isEmpty()) return engine.devices.sourceName[source];
    return source == 1 ? QStringLiteral("Recording Device 1")
                       : QStringLiteral("Recording Device 2");
}

QString GeneratorDescription(const Engine& engine) {
    const QChar decimal = engine.folders.decimalSeparator;
    QString text = QStringLiteral("Generator:");
    if (engine.generator.waveSine)
        text += QStringLiteral("Sine");
    else if (engine.generator.waveNoise)
        text += QStringLiteral("White Noise");
    else if (engine.generator.wavePulse)
        text += QStringLiteral("Short Pulses");
    if (engine.generator.waveSine)
        text += QStringLiteral(" L-") + FixedText(engine.generator.freqLeft, 0, decimal) +
                QStringLiteral("Hz, R-") + FixedText(engine.generator.freqRight, 0, decimal) +
                QStringLiteral("Hz");
    return text;
}

}  // namespace

void DrawSpecAverLn(Engine& engine, QImage& bitmap) {
    if (bitmap.isNull()) SizePlotBitmap(bitmap, TestImageWidth, TestImageHeight);
    const AverageCopy averages = CopyAverages(engine);
    const ChartBins& bins = averages.chart;
    Canvas canvas(bitmap);
    const int L = engine.display.testLeft, R = engine.display.testRight, T = engine.display.testTop,
              B = engine.display.testBottom;

    DrawPlotFrame(engine, canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.TextOut(L + 15, T - 15, QStringLiteral("Averaged Spectrum: "));

    QString sourceText;
    if (engine.generator.on) {
        sourceText = GeneratorDescription(engine);
        canvas.TextOut(L + 125, T - 15, sourceText);
    }
    if (engine.devices.inputOpen[1]) {
        sourceText = engine.devices.sourceName[1];
        canvas.TextOut(L + 125, T - 15, sourceText);
    }
    const int x2 = L + 200 + (sourceText.isEmpty() ? 0 : canvas.TextWidth(sourceText));
    if (engine.devices.inputOpen[2]) canvas.TextOut(x2 + 25, T - 15, engine.devices.sourceName[2]);

    DrawLogDbAxes(engine, canvas, L, T, R, B);

    std::vector<LegendEntry> legend;
    if (engine.measurements.averageShowGenerator) {
        DrawCurve(canvas, averages.Of(1, 1), bins, engine.display.traceColor[0].Right, L, T, R, B);
        DrawCurve(canvas, averages.Of(1, 2), bins, engine.display.traceColor[0].Left, L, T, R, B);
        legend.push_back({SourceTitle(engine, 1) + QStringLiteral(" - Left"),
                          engine.display.traceColor[0].Right});
        legend.push_back({SourceTitle(engine, 1) + QStringLiteral(" - Right"),
                          engine.display.traceColor[0].Left});
    }
    if (engine.measurements.averageShowDevice) {
        const uint32_t left = TowardBackground(engine, engine.display.traceColor[2].Left);
        const uint32_t right = TowardBackground(engine, engine.display.traceColor[2].Right);
        DrawCurve(canvas, averages.Of(2, 1), bins, left, L, T, R, B);
        DrawCurve(canvas, averages.Of(2, 2), bins, right, L, T, R, B);
        legend.push_back({SourceTitle(engine, 2) + QStringLiteral(" - Left"), left});
        legend.push_back({SourceTitle(engine, 2) + QStringLiteral(" - Right"), right});
    }
    DrawLegend(engine, canvas, legend, T, R);
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
}

}  // namespace tonalyx::plots
