// The set-up picture and the speed-of-sound chart of the localization window.
#include "localization_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace tonalyx::ui {

namespace {

// Both pictures are drawn on a fixed logical canvas and scaled to the widget,
// keeping their proportions and centring them.
constexpr double SetupWidth = 600.0;
constexpr double SetupHeight = 172.0;
constexpr double ChartWidth = 300.0;
constexpr double ChartHeight = 170.0;

void FitLogicalCanvas(QPainter& painter, const QWidget& widget, double width, double height) {
    const double scale = std::min(widget.width() / width, widget.height() / height);
    painter.translate((widget.width() - width * scale) / 2.0,
                      (widget.height() - height * scale) / 2.0);
    painter.scale(scale, scale);
}

// A loudspeaker: the magnet box and the cone opening toward `facing` (+1 to
// the right, -1 to the left), its back edge at x.
void DrawLoudspeaker(QPainter& painter, double x, double centreY, int facing) {
    const double boxWidth = 16.0, boxHeight = 26.0, coneLength = 24.0, coneHalf = 30.0;
    const double front = x + facing * boxWidth;
    painter.drawRect(QRectF(std::min(x, front), centreY - boxHeight / 2, boxWidth, boxHeight));
    QPolygonF cone;
    cone << QPointF(front, centreY - boxHeight / 2)
         << QPointF(front + facing * coneLength, centreY - coneHalf)
         << QPointF(front + facing * coneLength, centreY + coneHalf)
         << QPointF(front, centreY + boxHeight / 2);
    painter.drawPolygon(cone);
}

// Three wave fronts leaving a loudspeaker's cone.
void DrawWaveFronts(QPainter& painter, double coneX, double centreY, int facing) {
    for (int i = 1; i <= 3; ++i) {
        const double r = 10.0 * i;
        const QRectF box(coneX - r, centreY - r * 1.6, 2 * r, 3.2 * r);
        const int start = facing > 0 ? -40 : 140;
        painter.drawArc(box, start * 16, 80 * 16);
    }
}

// A pulse train in a small box: the baseline and one pulse at `pulseAt`
// (0..1 of the width), with its name.
void DrawPulsePicture(QPainter& painter, const QRectF& box, double pulseAt, const QString& name) {
    const double base = box.bottom() - 4.0;
    const double px = box.left() + pulseAt * box.width();
    painter.drawLine(QPointF(box.left(), base), QPointF(px - 2, base));
    painter.drawLine(QPointF(px - 2, base), QPointF(px - 2, box.top() + 4));
    painter.drawLine(QPointF(px - 2, box.top() + 4), QPointF(px + 2, box.top() + 4));
    painter.drawLine(QPointF(px + 2, box.top() + 4), QPointF(px + 2, base));
    painter.drawLine(QPointF(px + 2, base), QPointF(box.right(), base));
    painter.drawText(QRectF(box.left(), box.top() - 14, box.width(), 12), Qt::AlignCenter, name);
}

// A microphone: the capsule on a stand that reaches down to `footY`.
void DrawMicrophone(QPainter& painter, double x, double capsuleY, double footY,
                    const QColor& fill) {
    painter.save();
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(x - 6, capsuleY - 12, 12, 22), 6, 6);
    painter.restore();
    painter.drawLine(QPointF(x, capsuleY + 10), QPointF(x, footY));
    painter.drawArc(QRectF(x - 9, capsuleY - 4, 18, 18), 200 * 16, 140 * 16);
}

// A double arrow between x1 and x2 at row y.
void DrawDoubleArrow(QPainter& painter, double x1, double x2, double y) {
    painter.drawLine(QPointF(x1, y), QPointF(x2, y));
    const double head = 5.0;
    painter.drawLine(QPointF(x1, y), QPointF(x1 + head, y - head / 2));
    painter.drawLine(QPointF(x1, y), QPointF(x1 + head, y + head / 2));
    painter.drawLine(QPointF(x2, y), QPointF(x2 - head, y - head / 2));
    painter.drawLine(QPointF(x2, y), QPointF(x2 - head, y + head / 2));
}

}  // namespace

double SoundSpeedInDryAir(double celsius) { return 331.3 * std::sqrt(1.0 + celsius / 273.15); }

LocalizationSetupPicture::LocalizationSetupPicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 75);
}

QSize LocalizationSetupPicture::sizeHint() const {
    return QSize(static_cast<int>(SetupWidth), static_cast<int>(SetupHeight));
}

void LocalizationSetupPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FitLogicalCanvas(painter, *this, SetupWidth, SetupHeight);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(palette().color(QPalette::Button));

    // The loudspeakers, facing each other, with their wave fronts.
    const double speakerY = 100.0;
    DrawLoudspeaker(painter, 30.0, speakerY, +1);
    DrawLoudspeaker(painter, 570.0, speakerY, -1);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(QRectF(20, speakerY + 34, 70, 14), Qt::AlignCenter, QStringLiteral("Left"));
    painter.drawText(QRectF(510, speakerY + 34, 70, 14), Qt::AlignCenter, QStringLiteral("Right"));
    painter.save();
    painter.setPen(QPen(accent, 1.0, Qt::DashLine));
    DrawWaveFronts(painter, 70.0, speakerY, +1);
    DrawWaveFronts(painter, 530.0, speakerY, -1);
    painter.restore();

    // The pulses: left first, the right one 20 ms later in the same period.
    DrawPulsePicture(painter, QRectF(20, 18, 110, 26), 0.15, QStringLiteral("Left pulse"));
    DrawPulsePicture(painter, QRectF(470, 18, 110, 26), 0.55, QStringLiteral("Right pulse"));
    // In the right picture a dotted mark shows where the left pulse falls.
    painter.save();
    painter.setPen(QPen(ink, 1.0, Qt::DotLine));
    painter.drawLine(QPointF(470 + 0.15 * 110, 22), QPointF(470 + 0.15 * 110, 48));
    painter.restore();
    DrawDoubleArrow(painter, 470 + 0.15 * 110, 470 + 0.55 * 110, 48);
    painter.drawText(QRectF(470 + 0.15 * 110, 50, 0.40 * 110, 12), Qt::AlignCenter,
                     QStringLiteral("20 ms"));

    // The line between the loudspeakers with its marks; 0 is the middle.
    const double lineY = 150.0, centreX = 300.0, markOffset = 90.0;
    painter.drawLine(QPointF(90, lineY), QPointF(510, lineY));
    struct Mark {
        double x;
        const char* text;
    };
    for (const Mark& mark :
         {Mark{centreX - markOffset, "-X"}, Mark{centreX, "0"}, Mark{centreX + markOffset, "X"}}) {
        painter.drawLine(QPointF(mark.x, lineY - 4), QPointF(mark.x, lineY + 4));
        painter.drawText(QRectF(mark.x - 20, lineY + 6, 40, 14), Qt::AlignCenter,
                         QString::fromLatin1(mark.text));
    }

    // The microphone at X, and the distance it stands from the middle.
    painter.setPen(QPen(ink, 1.2));
    DrawMicrophone(painter, centreX + markOffset, 100.0, lineY, accent);
    painter.drawText(QRectF(centreX + markOffset - 50, 70, 100, 14), Qt::AlignCenter,
                     QStringLiteral("Microphone"));
    painter.save();
    painter.setPen(QPen(accent, 1.0));
    DrawDoubleArrow(painter, centreX, centreX + markOffset, lineY - 10);
    painter.restore();
}

SoundSpeedChart::SoundSpeedChart(QWidget* parent) : QWidget(parent) { setMinimumSize(150, 85); }

QSize SoundSpeedChart::sizeHint() const {
    return QSize(static_cast<int>(ChartWidth), static_cast<int>(ChartHeight));
}

void SoundSpeedChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FitLogicalCanvas(painter, *this, ChartWidth, ChartHeight);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor grid = palette().color(QPalette::Mid);
    const QColor accent = palette().color(QPalette::Highlight);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);

    // -30 .. +40 degrees Celsius across, 310 .. 360 m/s up.
    const double tLow = -30, tHigh = 40, vLow = 310, vHigh = 360;
    const QRectF plot(48, 10, 236, 128);
    const auto at = [&](double t, double v) {
        return QPointF(plot.left() + (t - tLow) / (tHigh - tLow) * plot.width(),
                       plot.bottom() - (v - vLow) / (vHigh - vLow) * plot.height());
    };

    painter.setPen(QPen(grid, 0.6, Qt::DotLine));
    for (int t = -30; t <= 40; t += 10) painter.drawLine(at(t, vLow), at(t, vHigh));
    for (int v = 310; v <= 360; v += 10) painter.drawLine(at(tLow, v), at(tHigh, v));

    painter.setPen(QPen(ink, 1.0));
    painter.drawRect(plot);
    for (int t = -30; t <= 40; t += 10) {
        const QPointF p = at(t, vLow);
        painter.drawText(QRectF(p.x() - 15, p.y() + 2, 30, 12), Qt::AlignCenter,
                         QString::number(t));
    }
    for (int v = 310; v <= 360; v += 10) {
        const QPointF p = at(tLow, v);
        painter.drawText(QRectF(p.x() - 30, p.y() - 6, 26, 12), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(v));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 15, plot.width(), 14), Qt::AlignCenter,
                     QStringLiteral("Temperature, \u00B0C"));
    painter.save();
    painter.translate(10, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-50, -6, 100, 12), Qt::AlignCenter, QStringLiteral("v, m/s"));
    painter.restore();

    QPainterPath curve;
    curve.moveTo(at(tLow, SoundSpeedInDryAir(tLow)));
    for (double t = tLow + 1; t <= tHigh; t += 1) curve.lineTo(at(t, SoundSpeedInDryAir(t)));
    painter.setPen(QPen(accent, 2.0));
    painter.drawPath(curve);

    // Two readings on the curve: 0 and 20 degrees.
    painter.setPen(QPen(ink, 1.0));
    painter.setBrush(accent);
    for (int t : {0, 20}) {
        const double v = SoundSpeedInDryAir(t);
        const QPointF p = at(t, v);
        painter.drawEllipse(p, 2.5, 2.5);
        painter.drawText(QRectF(p.x() + 4, p.y() + 2, 60, 12), Qt::AlignLeft,
                         QString::number(v, 'f', 1));
    }
}

}  // namespace tonalyx::ui
