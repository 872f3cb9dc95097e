// The plot frame (background and grey bevel), the panel heading with its
// colour legend, and the log-frequency / dB axes shared by the three log charts.
#include "plots/plot_frame.h"

#include "core/number_format.h"
#include "core/engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonalyx::plots {

namespace {

const double LnLow = std::log(LogAxisLowHz);
const double LnFrequencySpan = std::log(LogAxisHighHz) - std::log(LogAxisLowHz);
const double LnFloor = std::log(DbFloorAmplitude);
const double LnPlotSpan = std::log(double{FullScale}) - std::log(DbFloorAmplitude);

constexpr int BevelGreyBase = 150;  // grey level of the bevel; +4 per pixel outward
constexpr int BevelGreyStep = 4;

struct FrequencyLabel {
    double hz;
    const char* text;
};
constexpr FrequencyLabel FrequencyLabels[] = {
    {10, "10"},   {20, "20"},   {50, "50"},   {100, "100"},   {200, "200"},  {500, "500"},
    {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};

}  // namespace

int LogFreqX(double f, int left, int right) {
    return left + PixelRound((std::log(f) - LnLow) * (right - left) / LnFrequencySpan);
}

int DbY(double v, int top, int bottom) {
    if (v < DbFloorAmplitude) return bottom;
    return bottom - PixelRound((std::log(v) - LnFloor) * (bottom - top) / LnPlotSpan);
}

int DbY(double v, int top, int bottom, const DbRange& range) {
    if (range.IsFullRange()) return DbY(v, top, bottom);
    const double lowAmplitude = FullScale * std::pow(10.0, range.bottomDb / 20.0);
    if (!(v >= lowAmplitude)) return bottom;
    const double db = 20.0 * std::log10(v / FullScale);
    return bottom -
           PixelRound((db - range.bottomDb) * (bottom - top) / (range.topDb - range.bottomDb));
}

DbRange RangeAround(double lowDb, double highDb) {
    constexpr double Highest = 20.0, Lowest = -160.0, Room = 3.0, Step = 5.0, Least = 10.0;
    double top = std::ceil((std::min(highDb, Highest) + Room) / Step) * Step;
    double bottom = std::floor((std::max(lowDb, Lowest) - Room) / Step) * Step;
    top = std::min(top, Highest);
    bottom = std::max(bottom, Lowest);
    if (top - bottom < Least) bottom = top - Least;
    return {top, bottom};
}

void DrawPlotFrame(const Engine& engine, Canvas& canvas, int width, int height, int left, int top,
                   int right, int bottom) {
    canvas.SetBrushColor(engine.display.plotBackground);
    canvas.SetPenColor(ColorBlack);
    canvas.SetPenWidth(1);
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.Rectangle(0, 0, width, height);
    // Top and right edges, 16 pixels wide.
    for (int i = 1; i <= 16; ++i) {
        canvas.SetPenColor(GreyColor(BevelGreyBase + BevelGreyStep * i));
        canvas.MoveTo(left - i, top - i);
        canvas.LineTo(right + i, top - i);
        canvas.LineTo(right + i, bottom + i + 3);
    }
    // Bottom and left edges, 25 pixels wide.
    for (int i = 1; i <= 25; ++i) {
        canvas.SetPenColor(GreyColor(BevelGreyBase + BevelGreyStep * i));
        canvas.MoveTo(left - i, bottom + i);
        canvas.LineTo(right + i, bottom + i);
        canvas.MoveTo(left - i, top - std::min(i, 16));
        canvas.LineTo(left - i, bottom + i);
    }
}

void DrawPanelHeader(const Engine& engine, Canvas& canvas, int panel,
                     const QString& titleForGenerator, const QString& titlePrefix) {
    const QChar decimal = engine.folders.decimalSeparator;
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    const bool generatorPanel = engine.generator.on && panel == 1;
    const QString title =
        generatorPanel ? titleForGenerator : titlePrefix + engine.devices.sourceName[panel];
    canvas.TextOut(engine.display.plotLeft + 80, engine.display.plotTop - 15, title);

    const int x0 = engine.display.plotLeft + 90 + canvas.TextWidth(title);
    const int y0 = engine.display.plotTop - 15;
    const QString leftText = QStringLiteral("Left");
    canvas.SetPenWidth(2);
    canvas.SetPenColor(engine.display.traceColor[panel].Left);
    canvas.MoveTo(x0, y0 + 7);
    canvas.LineTo(x0 + 20, y0 + 7);
    canvas.TextOut(x0 + 25, y0, leftText);

    const int x1 = x0 + canvas.TextWidth(leftText) + 30;
    canvas.SetPenColor(engine.display.traceColor[panel].Right);
    canvas.MoveTo(x1, y0 + 7);
    canvas.LineTo(x1 + 20, y0 + 7);
    canvas.TextOut(x1 + 25, y0, QStringLiteral("Right"));
    canvas.SetPenWidth(1);

    if (generatorPanel && engine.generator.waveSine) {
        canvas.TextOut(x1 + 75, y0,
                       QLatin1Char('(') + FixedText(engine.generator.freqLeft, 0, decimal) +
                           QStringLiteral(", ") +
                           FixedText(engine.generator.freqRight, 0, decimal) +
                           QStringLiteral(" Hz)"));
    }
}

void DrawLogDbAxes(const Engine& engine, Canvas& canvas, int left, int top, int right, int bottom) {
    DrawLogDbAxes(engine, canvas, left, top, right, bottom, DbRange{});
}

void DrawLogDbAxes(const Engine& engine, Canvas& canvas, int left, int top, int right, int bottom,
                   const DbRange& range) {
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    // 0 dB is a full-scale sine.
    canvas.TextOut(left - 20, top - 17, QStringLiteral("[dBFS]"));

    std::vector<int> rows;
    if (range.IsFullRange()) {
        for (int i = 0; i <= 5; ++i) {
            rows.push_back(top + (i * (bottom - top)) / 6);
            canvas.TextOut(left - 18 - i, rows.back() - 5, QString::number(-20 * i));
        }
    } else {
        // A label every 1, 2 or 5 x 10^n dB, at most six divisions.
        const double span = range.topDb - range.bottomDb;
        double step = std::pow(10.0, std::floor(std::log10(span / 6.0)));
        for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
            if (span / (step * factor) <= 6.0) {
                step *= factor;
                break;
            }
        }
        for (double db = std::floor(range.topDb / step) * step; db > range.bottomDb; db -= step) {
            const int row = top + PixelRound((range.topDb - db) * (bottom - top) / span);
            rows.push_back(row);
            const QString text = FixedText(db, step < 1.0 ? 1 : 0, engine.folders.decimalSeparator);
            canvas.TextOut(left - 4 - canvas.TextWidth(text), row - 5, text);
        }
    }

    for (const FrequencyLabel& label : FrequencyLabels) {
        const int x = LogFreqX(label.hz, left, right);
        const bool last = label.hz == LogAxisHighHz;
        canvas.TextOut(last ? x : x - 5, bottom + 2, QLatin1String(label.text));
    }
    canvas.TextOut((right - left) / 2 + left - 25, bottom + 12, QStringLiteral("Frequency [Hz]"));

    canvas.SetBrushColor(ColorBlack);
    canvas.SetPenColor(GridSilver);
    canvas.SetPenStyle(PenStyle::Dot);
    for (const int row : rows) {
        if (row <= top) continue;  // the top edge has no grid line
        canvas.MoveTo(left, row);
        canvas.LineTo(right, row);
    }
    auto verticalAt = [&](double hz) {
        const int x = LogFreqX(hz, left, right);
        canvas.MoveTo(x, top);
        canvas.LineTo(x, bottom);
    };
    verticalAt(100);
    verticalAt(1000);
    for (int j = 2; j <= 10; ++j) {
        verticalAt(10.0 * j);
        verticalAt(100.0 * j);
        verticalAt(1000.0 * j);
    }
    canvas.SetPenStyle(PenStyle::Solid);
}

}  // namespace tonalyx::plots
