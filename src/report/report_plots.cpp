// Response and spectrum pictures of the loopback report.
#include "report/report_plots.h"

#include "core/number_format.h"
#include "plots/canvas.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace tonalyx::plots;

namespace tonalyx::report {

namespace {

constexpr int Left = 64, Right = ReportPlotWidth - 20, Top = 34, Bottom = ReportPlotHeight - 44;
const QColor LeftColor(0x00, 0x72, 0xB2);   // blue
const QColor RightColor(0xD5, 0x5E, 0x00);  // vermilion
const QColor GridColor(0xD0, 0xD0, 0xD0);
const QColor BaselineColor(0xA0, 0xA0, 0xA0);  // drawn wide under the curves
constexpr double LowHz = 10.0;

struct Axes {
    double topHz;  // half the sample rate
    double topDb, bottomDb, stepDb;

    double X(double hz) const {
        return Left + (Right - Left) * std::log(hz / LowHz) / std::log(topHz / LowHz);
    }
    double Y(double db) const {
        const double clamped = std::clamp(db, bottomDb, topDb);
        return Top + (Bottom - Top) * (topDb - clamped) / (topDb - bottomDb);
    }
};

QImage NewPicture() {
    QImage image(ReportPlotWidth * ReportPlotScale, ReportPlotHeight * ReportPlotScale,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDevicePixelRatio(ReportPlotScale);
    return image;
}

QString HzLabel(double hz, QChar decimal) {
    if (hz < 1000.0) return FixedText(hz, 0, decimal);
    const double k = hz / 1000.0;
    return FixedText(k, std::abs(k - std::round(k)) < 1e-9 ? 0 : 2, decimal) + QLatin1Char('k');
}

// Colours of chosen channels beyond the first two, told apart also by
// their dashes (ChannelPen).
const QColor ChannelColors[MaxReportChannels] = {LeftColor,
                                                 RightColor,
                                                 QColor(0x00, 0x9E, 0x73),
                                                 QColor(0xCC, 0x79, 0xA7),
                                                 QColor(0x56, 0xB4, 0xE9),
                                                 QColor(0xE6, 0x9F, 0x00),
                                                 QColor(0x33, 0x33, 0x33),
                                                 QColor(0x88, 0x22, 0x55)};

QPen ChannelPen(int channel);

// The legend of chosen channels: a short line in each one's pen and its name.
void DrawChannelLegend(QPainter& p, const QStringList& names) {
    const double step = 86.0;
    double x = Right - step * names.size();
    for (int c = 0; c < names.size(); ++c, x += step) {
        QPen pen = ChannelPen(c);
        pen.setWidthF(2.0);
        p.setPen(pen);
        p.drawLine(QPointF(x, Top - 16), QPointF(x + 30, Top - 16));
        p.setPen(Qt::black);
        p.drawText(QPointF(x + 36, Top - 12), names[c]);
    }
}

void DrawAxes(QPainter& p, const Axes& a, const QString& title, const QString& unit,
              const QStringList& names, QChar decimal) {
    QFont font = PlotFont(PlotFontPoints);
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QPen(GridColor, 1.0));
    for (double db = a.topDb; db >= a.bottomDb - 1e-9; db -= a.stepDb)
        p.drawLine(QPointF(Left, a.Y(db)), QPointF(Right, a.Y(db)));
    for (double decade = 10.0; decade < a.topHz; decade *= 10.0)
        for (int j = 1; j <= 9; ++j)
            if (decade * j >= LowHz && decade * j <= a.topHz)
                p.drawLine(QPointF(a.X(decade * j), Top), QPointF(a.X(decade * j), Bottom));
    p.setPen(Qt::black);
    p.drawRect(QRectF(Left, Top, Right - Left, Bottom - Top));
    const QFontMetrics metrics(font);
    for (double db = a.topDb; db >= a.bottomDb - 1e-9; db -= a.stepDb) {
        const QString text = FixedText(db, a.stepDb < 1.0 ? 1 : 0, decimal);
        p.drawText(QPointF(Left - 6 - metrics.horizontalAdvance(text), a.Y(db) + 4), text);
    }
    for (double hz : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0,
                      20000.0, 50000.0, 100000.0}) {
        if (hz > a.topHz || a.X(a.topHz) - a.X(hz) < 60.0) continue;  // room for the top label
        const QString text = HzLabel(hz, decimal);
        p.drawText(QPointF(a.X(hz) - metrics.horizontalAdvance(text) / 2.0, Bottom + 16), text);
    }
    const QString top = HzLabel(a.topHz, decimal);
    p.drawText(QPointF(Right - metrics.horizontalAdvance(top) / 2.0, Bottom + 16), top);
    p.drawText(QPointF((Left + Right) / 2.0 - 40, Bottom + 34), QStringLiteral("Frequency [Hz]"));
    p.drawText(QPointF(8, Top - 10), unit);
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QPointF(Left, Top - 12), title);
    p.setFont(font);
    if (!names.isEmpty()) {
        DrawChannelLegend(p, names);
        return;
    }
    // Legend: solid left, dashed right.
    const double x = Right - 200;
    p.setPen(QPen(LeftColor, 2.0));
    p.drawLine(QPointF(x, Top - 16), QPointF(x + 30, Top - 16));
    p.setPen(QPen(RightColor, 2.0, Qt::DashLine));
    p.drawLine(QPointF(x + 90, Top - 16), QPointF(x + 120, Top - 16));
    p.setPen(Qt::black);
    p.drawText(QPointF(x + 36, Top - 12), QStringLiteral("Left"));
    p.drawText(QPointF(x + 126, Top - 12), QStringLiteral("Right"));
}

void DrawCurve(QPainter& p, const Axes& a, const std::vector<CurvePoint>& points, const QPen& pen) {
    QPainterPath path;
    bool first = true;
    for (const CurvePoint& point : points) {
        if (point.hz < LowHz || point.hz > a.topHz) continue;
        const QPointF at(a.X(point.hz), a.Y(point.db));
        if (first)
            path.moveTo(at);
        else
            path.lineTo(at);
        first = false;
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QPen ChannelPen(int channel) {
    QPen pen(ChannelColors[std::clamp(channel, 0, MaxReportChannels - 1)], 1.6);
    if (channel == 1) pen.setStyle(Qt::DashLine);
    if (channel >= 2) {
        // Dashes of their own for the further channels.
        const QList<qreal> patterns[] = {{1, 2}, {6, 2, 1, 2},       {10, 3},
                                         {3, 3}, {8, 2, 2, 2, 2, 2}, {1, 4}};
        pen.setDashPattern(patterns[(channel - 2) % 6]);
    }
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The legend's names: none for the stereo report (its own legend).
QStringList LegendNames(const ReportResults& results) {
    return results.ChosenChannels() ? results.channelNames : QStringList{};
}

}  // namespace

QImage DrawResponsePlot(const ReportResults& results) {
    QImage image = NewPicture();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    double extent = 1.0;
    for (const ChannelFigures& f : results.channel)
        extent = std::max({extent, -f.responseMinDb, f.responseMaxDb});
    // A baseline's curves, where the report is compared with one.
    const auto& baseline = results.checks.baselineResponse;
    for (const auto& curve : baseline)
        for (const CurvePoint& point : curve)
            if (point.hz >= 20.0 && point.hz <= 20000.0)
                extent = std::max(extent, std::abs(point.db));
    double span = 50.0;  // a round span: 1, 2, 5, 10, 20, 50 dB each way
    for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0})
        if (s >= extent) {
            span = s;
            break;
        }
    const Axes axes{results.settings.rate / 2.0, span, -span, span / 5.0};
    DrawAxes(p, axes, QStringLiteral("Frequency response relative to 1 kHz"), QStringLiteral("dB"),
             LegendNames(results), results.numbers.decimal);
    if (!baseline[0].empty() || !baseline[1].empty()) {
        for (int c = 0; c < 2; ++c) {
            QPen pen(BaselineColor, 3.0, c == 0 ? Qt::SolidLine : Qt::DashLine);
            pen.setCapStyle(Qt::FlatCap);
            DrawCurve(p, axes, baseline[c], pen);
        }
        p.setPen(QPen(BaselineColor, 3.0));
        p.drawLine(QPointF(Right - 330, Top - 16), QPointF(Right - 300, Top - 16));
        p.setPen(Qt::black);
        p.drawText(QPointF(Right - 294, Top - 12), QStringLiteral("Baseline"));
    }
    for (int c = 0; c < results.ChannelCount(); ++c)
        DrawCurve(p, axes, results.channel[c].response, ChannelPen(c));
    return image;
}

QImage DrawSpectrumPlot(const PlotSpectrum& spectrum, int rate, QChar decimal,
                        const QStringList& names) {
    QImage image = NewPicture();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    double lowest = 0.0;
    for (const auto& channel : spectrum.channel)
        for (const CurvePoint& point : channel) lowest = std::min(lowest, point.db);
    const double bottom = std::clamp(20.0 * std::floor((lowest - 5.0) / 20.0), -200.0, -120.0);
    const Axes axes{rate / 2.0, 0.0, bottom, 20.0};
    DrawAxes(p, axes, spectrum.title, QStringLiteral("dBFS"), names, decimal);
    for (size_t c = 0; c < spectrum.channel.size(); ++c)
        DrawCurve(p, axes, spectrum.channel[c], ChannelPen(static_cast<int>(c)));
    return image;
}

}  // namespace tonalyx::report
