// The crosstalk matrix of chosen channels as a heat map.
#include "report/report_plots.h"
#include "report/report_writers.h"

#include "core/number_format.h"
#include "plots/canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace tonalyx::plots;

namespace tonalyx::report {

namespace {

// Draws the matrix as a square grid, one row per playing and one column per listening channel,
// with a colour scale beside it. The figures are first scanned for the range of the scale; `share`
// then maps a level to 0..1 on that range and RampColor turns it into a colour. Cells and scale go
// through the same ramp, so a cell's colour can be read off the scale. The constants are page
// pixels, which the image multiplies by ReportPlotScale.
constexpr int MapWidth = 760, MapHeight = 580;  // page pixels
constexpr int GridLeft = 70, GridTop = 60, GridSize = 460;
constexpr int ScaleLeft = GridLeft + GridSize + 40, ScaleWidth = 26;

// A colour ramp from dark blue (little crosstalk) through green and yellow
// to red (much): at 0 the best end of the scale, at 1 the worst.
QColor RampColor(double t) {
    struct Stop {
        double at;
        int r, g, b;
    };
    // The stops must ascend from 0 to 1, as the search takes the first one not below t. For t =
    // 0.4 that is the stop at 0.55, so u = 0.1 / 0.25 = 0.4 and the colour is (43, 146, 143).
    static constexpr Stop stops[] = {{0.0, 0x1F, 0x2A, 0x6E},
                                     {0.3, 0x1F, 0x7E, 0xA8},
                                     {0.55, 0x3C, 0xB0, 0x6A},
                                     {0.8, 0xF2, 0xC8, 0x2A},
                                     {1.0, 0xC8, 0x28, 0x1E}};
    // Levels outside the scale take its end colours instead of running past the stops.
    t = std::clamp(t, 0.0, 1.0);
    for (size_t k = 1; k < std::size(stops); ++k) {
        if (t > stops[k].at) continue;
        const Stop& a = stops[k - 1];
        const Stop& b = stops[k];
        const double u = (t - a.at) / (b.at - a.at);
        return QColor(static_cast<int>(std::lround(a.r + u * (b.r - a.r))),
                      static_cast<int>(std::lround(a.g + u * (b.g - a.g))),
                      static_cast<int>(std::lround(a.b + u * (b.b - a.b))));
    }
    return QColor(stops[4].r, stops[4].g, stops[4].b);
}

// Black or white, whichever reads better on `background`.
QColor TextOn(const QColor& background) {
    // Green weighs most, as the eye sees it brightest: the ramp's yellow comes to about 0.78 and
    // gets black text, its dark blue to about 0.18 and gets white.
    const double luminance =
        0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.5 ? Qt::black : Qt::white;
}

}  // namespace

QImage DrawCrosstalkHeatMap(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    QImage image(MapWidth * ReportPlotScale, MapHeight * ReportPlotScale, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Set before the painter is opened, so that all drawing below is in page pixels while the
    // image holds the finer ones.
    image.setDevicePixelRatio(ReportPlotScale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = PlotFont(PlotFontPoints);
    font.setPixelSize(13);
    p.setFont(font);
    const QFontMetrics metrics(font);

    const int count = r.ChannelCount();
    // The scale spans the figures found, in whole 10 dB with 10 dB below the
    // lowest (digital silence takes the bottom colour), at least 30 dB.
    double low = 0.0, high = -200.0;
    // Silent cells are left out, since they have no level that could set an end of the scale.
    for (int from = 0; from < count; ++from)
        for (int to = 0; to < count; ++to)
            if (const auto cell = WorstCrosstalk(r, from, to);
                cell && cell->bound != FigureBound::Silent) {
                low = std::min(low, cell->db);
                high = std::max(high, cell->db);
            }
    // The starting values are crossed on purpose: they are still so only if no cell gave a figure.
    if (high < low) {  // no figure at all
        low = -120.0;
        high = -20.0;
    }
    // Figures from -87 to -52 dB give a scale from -100 to -50. A lone -80 gives -90 to -60, as
    // the 30 dB minimum takes over, so `share` never divides by zero.
    low = 10.0 * std::floor(low / 10.0) - 10.0;
    high = std::max(10.0 * std::ceil(high / 10.0), low + 30.0);
    auto share = [&](double db) { return (db - low) / (high - low); };

    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QPointF(GridLeft, 24),
               QStringLiteral(
                   "Crosstalk, dB: row plays, column listens (worst of 100 Hz, 1 kHz, 10 kHz)"));
    p.setFont(font);

    // The grid keeps its size and the cells shrink: four channels get 115 pixels each. The lower
    // bound of 1 avoids dividing by zero when there are no channels.
    const double cell = static_cast<double>(GridSize) / std::max(count, 1);
    const std::vector<QStringList> texts = CrosstalkMatrixTexts(r);
    for (int from = 0; from < count; ++from) {
        const double y = GridTop + from * cell;
        const QString name = r.ChannelName(from);
        p.setPen(Qt::black);
        // Set flush right, ending 8 pixels before the grid; the 5 pixels bring the baseline below
        // the row's middle, so the name looks centred.
        p.drawText(QPointF(GridLeft - 8 - metrics.horizontalAdvance(name), y + cell / 2 + 5), name);
        for (int to = 0; to < count; ++to) {
            const double x = GridLeft + to * cell;
            const QRectF box(x, y, cell, cell);
            const auto value = WorstCrosstalk(r, from, to);
            // Digital silence: the best end of the scale.
            const QColor fill = from == to                            ? QColor(Qt::white)
                                : !value                              ? QColor(0xE8, 0xE8, 0xE8)
                                : value->bound == FigureBound::Silent ? RampColor(0.0)
                                                                      : RampColor(share(value->db));
            p.fillRect(box, fill);
            p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1.0));
            p.drawRect(box);
            if (from == to) continue;
            const QString text = texts[from][to];
            // Chosen from the fill just painted, so the figure stays readable at both ends of the
            // ramp.
            p.setPen(TextOn(fill));
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
    for (int to = 0; to < count; ++to) {
        const QString name = r.ChannelName(to);
        p.setPen(Qt::black);
        p.drawText(QPointF(GridLeft + (to + 0.5) * cell - metrics.horizontalAdvance(name) / 2.0,
                           GridTop + GridSize + 18),
                   name);
    }
    // Drawn after the cells, whose white outlines would otherwise cover the black frame along the
    // grid's edge.
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(GridLeft, GridTop, GridSize, GridSize));

    // The colour scale: the worst at the top.
    for (int row = 0; row < GridSize; ++row)
        p.fillRect(QRectF(ScaleLeft, GridTop + row, ScaleWidth, 1.0),
                   RampColor(1.0 - static_cast<double>(row) / (GridSize - 1)));
    p.setPen(QPen(Qt::black, 1.0));
    p.drawRect(QRectF(ScaleLeft, GridTop, ScaleWidth, GridSize));
    // Ticks count up from the lower end, so with 20 dB steps the top may go unlabelled: -110 to
    // -40 is marked at -110, -90, -70 and -50.
    const double step = high - low > 60.0 ? 20.0 : 10.0;
    for (double db = low; db <= high + 1e-9; db += step) {
        // Pixel rows grow downwards, so the share is turned over: the lowest level lands at 520,
        // the highest at 60, in line with the colours.
        const double y = GridTop + GridSize * (1.0 - share(db));
        p.drawLine(QPointF(ScaleLeft + ScaleWidth, y), QPointF(ScaleLeft + ScaleWidth + 5, y));
        p.drawText(QPointF(ScaleLeft + ScaleWidth + 8, y + 5), FixedText(db, 0, decimal));
    }
    p.drawText(QPointF(ScaleLeft, GridTop - 10), QStringLiteral("dB"));
    p.drawText(QPointF(GridLeft, GridTop + GridSize + 40),
               QStringLiteral("Blank: the channel itself. Grey: no number (crossed channels)."));
    return image;
}

}  // namespace tonalyx::report
