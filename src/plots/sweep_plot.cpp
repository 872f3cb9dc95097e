// Sine sweep chart: the levels measured so far in dB over 10 Hz .. 20 kHz.
#include "plots/sweep_plot.h"

#include "core/state.h"
#include "plots/canvas.h"
#include "plots/plot_frame.h"

#include <algorithm>

namespace {

constexpr float ZeroFrequencyStandIn = 10.0f;  // Hz; a stored 0 has no logarithm

void DrawCurve(Canvas& canvas, float* freq, const float* level, int count, uint32_t color, int L,
               int T, int R, int B) {
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(color);
    // A stored 0 Hz is replaced in the table itself by the stand-in.
    DrawLogDbCurve(
        canvas, level, count - 1,
        [freq](int k) {
            if (freq[k] == 0.0f) freq[k] = ZeroFrequencyStandIn;
            return freq[k];
        },
        L, T, R, B);
}

}  // namespace

void DrawSineSweepLn(QImage& bitmap) {
    if (bitmap.isNull()) SizePlotBitmap(bitmap, TestImageWidth, TestImageHeight);
    Canvas canvas(bitmap);
    const int L = TestLeft, R = TestRight, T = TestTop, B = TestBottom;
    const int count = std::min(SweepCount, SweepTableSize);

    DrawPlotFrame(canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.TextOut(
        L + 80, T - 15,
        QStringLiteral("Sine Sweep : ") + OutputDeviceName + QStringLiteral(" - ") + SourceName[2]);
    DrawLogDbAxes(canvas, L, T, R, B);

    DrawCurve(canvas, SweepFreqLeft, SweepLevelLeft, count, TraceColor[2].Left, L, T, R, B);
    DrawCurve(canvas, SweepFreqRight, SweepLevelRight, count, TraceColor[2].Right, L, T, R, B);
    canvas.SetPenStyle(PenStyle::Solid);
}
