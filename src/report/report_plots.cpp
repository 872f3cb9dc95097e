// Response and spectrum pictures of the loopback report.
#include "report/report_plots.h"

#include "plots/canvas.h"
#include "plots/color_scheme.h"
#include "plots/plot_frame.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int Left = 50, Right = ReportPlotWidth - 16, Top = 24, Bottom = ReportPlotHeight - 30;
constexpr uint32_t LeftTrace = 0x00B4B4, RightTrace = 0x009600;  // light scheme's test traces

struct DbAxis {
    double top, bottom, step;
    int Row(double db) const {
        const double clamped = std::clamp(db, bottom, top);
        return Top + PixelRound((top - clamped) * (Bottom - Top) / (top - bottom));
    }
};

void DrawFrame(Canvas& canvas, const QString& title, const QString& unit, const DbAxis& axis) {
    canvas.SetBrushColor(LightBackground);
    canvas.SetPenColor(ColorBlack);
    canvas.Rectangle(0, 0, canvas.Width(), canvas.Height());
    canvas.SetBrushColor(0xFFFFFF);
    canvas.Rectangle(Left, Top, Right + 1, Bottom + 1);
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.TextOut(Left, 5, title);
    canvas.TextOut(4, Top - 16, unit);
    const int rows = static_cast<int>(std::lround((axis.top - axis.bottom) / axis.step));
    for (int i = 0; i <= rows; ++i) {
        const double db = axis.top - i * axis.step;
        const QString text = QString::number(db, 'g', 4);
        canvas.TextOut(Left - 6 - canvas.TextWidth(text), axis.Row(db) - 6, text);
    }
    struct Label {
        double hz;
        const char* text;
    };
    for (const Label& label : {Label{10, "10"},
                               {20, "20"},
                               {50, "50"},
                               {100, "100"},
                               {200, "200"},
                               {500, "500"},
                               {1000, "1k"},
                               {2000, "2k"},
                               {5000, "5k"},
                               {10000, "10k"},
                               {20000, "20k"}}) {
        const QString text = QLatin1String(label.text);
        canvas.TextOut(LogFreqX(label.hz, Left, Right) - canvas.TextWidth(text) / 2, Bottom + 3,
                       text);
    }
    canvas.TextOut((Left + Right) / 2 - 35, Bottom + 15, QStringLiteral("Frequency [Hz]"));
    canvas.SetBrushColor(0xFFFFFF);
    canvas.SetPenColor(GridSilver);
    canvas.SetPenStyle(PenStyle::Dot);
    for (int i = 1; i < rows; ++i) {
        canvas.MoveTo(Left, axis.Row(axis.top - i * axis.step));
        canvas.LineTo(Right, axis.Row(axis.top - i * axis.step));
    }
    for (double decade : {10.0, 100.0, 1000.0})
        for (int j = 2; j <= 10; ++j) {
            if (decade * j > LogAxisHighHz) continue;
            const int x = LogFreqX(decade * j, Left, Right);
            canvas.MoveTo(x, Top);
            canvas.LineTo(x, Bottom);
        }
    canvas.SetPenStyle(PenStyle::Solid);
    // Legend.
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetFontColor(LeftTrace);
    canvas.TextOut(Right - 90, 5, QStringLiteral("Left"));
    canvas.SetFontColor(RightTrace);
    canvas.TextOut(Right - 45, 5, QStringLiteral("Right"));
}

void DrawCurve(Canvas& canvas, const std::vector<CurvePoint>& points, uint32_t color,
               const DbAxis& axis) {
    canvas.SetPenColor(color);
    canvas.SetPenWidth(2);
    bool first = true;
    for (const CurvePoint& p : points) {
        if (p.hz < LogAxisLowHz || p.hz > LogAxisHighHz) continue;
        const int x = std::clamp(LogFreqX(p.hz, Left, Right), Left, Right);
        const int y = axis.Row(p.db);
        if (first)
            canvas.MoveTo(x, y);
        else
            canvas.LineTo(x, y);
        first = false;
    }
    canvas.SetPenWidth(1);
}

}  // namespace

QImage DrawResponsePlot(const ReportResults& results) {
    QImage image = CreatePlotBitmap(ReportPlotWidth, ReportPlotHeight);
    Canvas canvas(image);
    double extent = 1.0;
    for (const ChannelFigures& f : results.channel)
        extent = std::max({extent, -f.responseMinDb, f.responseMaxDb});
    // A round span: 1, 2, 5, 10, 20, 50 dB each way.
    double span = 1.0;
    for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0})
        if (s >= extent) {
            span = s;
            break;
        } else {
            span = s;
        }
    const DbAxis axis{span, -span, span / 5.0};
    DrawFrame(canvas, QStringLiteral("Frequency response relative to 1 kHz"),
              QStringLiteral("[dB]"), axis);
    DrawCurve(canvas, results.channel[0].response, LeftTrace, axis);
    DrawCurve(canvas, results.channel[1].response, RightTrace, axis);
    return image;
}

QImage DrawSpectrumPlot(const PlotSpectrum& spectrum) {
    QImage image = CreatePlotBitmap(ReportPlotWidth, ReportPlotHeight);
    Canvas canvas(image);
    const DbAxis axis{0.0, -160.0, 20.0};
    DrawFrame(canvas, spectrum.title, QStringLiteral("[dBFS]"), axis);
    DrawCurve(canvas, spectrum.channel[0], LeftTrace, axis);
    DrawCurve(canvas, spectrum.channel[1], RightTrace, axis);
    return image;
}
