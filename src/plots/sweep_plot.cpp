// Sine sweep chart: the levels measured so far in dB over 10 Hz .. 20 kHz.
#include "plots/sweep_plot.h"

#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/plot_frame.h"

#include <algorithm>
#include <cmath>

namespace tonalyx::plots {

namespace {

constexpr float ZeroFrequencyStandIn = 10.0f;  // Hz; a stored 0 has no logarithm

void DrawCurve(Canvas& canvas, float* freq, const float* level, int count, uint32_t color, int L,
               int T, int R, int B, const DbRange& range) {
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(color);
    canvas.MoveTo(L, DbY(level[0], T, B, range));
    for (int k = 1; k < count; ++k) {
        // A stored 0 Hz is replaced in the table itself by the stand-in.
        if (freq[k] == 0.0f) freq[k] = ZeroFrequencyStandIn;
        canvas.LineTo(LogFreqX(freq[k], L, R), DbY(level[k], T, B, range));
    }
}

}  // namespace

DbRange SweepDataRange(const Engine& engine) {
    const int count = std::clamp(engine.measurements.sweepCount, 0, SweepTableSize);
    if (count == 0) return {};
    double low = 0.0, high = -200.0;
    for (const float* levels :
         {engine.measurements.sweepLevelLeft, engine.measurements.sweepLevelRight}) {
        for (int k = 0; k < count; ++k) {
            const double db =
                20.0 * std::log10(std::max<double>(levels[k], DbFloorAmplitude) / FullScale);
            low = std::min(low, db);
            high = std::max(high, db);
        }
    }
    return RangeAround(low, high);
}

void DrawSineSweepLn(Engine& engine, QImage& bitmap, const DbRange& range) {
    if (bitmap.isNull()) SizePlotBitmap(bitmap, TestImageWidth, TestImageHeight);
    Canvas canvas(bitmap);
    const int L = engine.display.testLeft, R = engine.display.testRight, T = engine.display.testTop,
              B = engine.display.testBottom;
    const int count = std::min(engine.measurements.sweepCount, SweepTableSize);

    DrawPlotFrame(engine, canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.TextOut(L + 80, T - 15,
                   QStringLiteral("Sine Sweep : ") + engine.devices.outputDeviceName +
                       QStringLiteral(" - ") + engine.devices.sourceName[2]);
    DrawLogDbAxes(engine, canvas, L, T, R, B, range);

    DrawCurve(canvas, engine.measurements.sweepFreqLeft, engine.measurements.sweepLevelLeft, count,
              engine.display.traceColor[2].Left, L, T, R, B, range);
    DrawCurve(canvas, engine.measurements.sweepFreqRight, engine.measurements.sweepLevelRight,
              count, engine.display.traceColor[2].Right, L, T, R, B, range);
    canvas.SetPenStyle(PenStyle::Solid);
}

}  // namespace tonalyx::plots
