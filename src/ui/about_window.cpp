#include "ui/about_window.h"

#include "ui/desktop_seam.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>
#include <numbers>

namespace tonalyx::ui {

namespace {

constexpr int kClientWidth = 402;   // pixels
constexpr int kClientHeight = 226;  // pixels
constexpr int kBannerHeight = 120;  // pixels
constexpr int kNameX = 236, kNameY = 36;
constexpr int kNamePixels = 16;
const QColor kShadowGrey(0x80, 0x80, 0x80);
const QColor kNavy(0x00, 0x00, 0x80);

}  // namespace

void DrawProductName(QPainter& painter, int x, int y) {
    QFont font;
    font.setFamilies({"Arial", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"});
    font.setPixelSize(kNamePixels);
    font.setBold(true);
    painter.setFont(font);
    const QString text = kProductNameAndVersion;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    painter.setPen(kShadowGrey);
    painter.drawText(QRect(x + 1, y + 1, 200, 30), flags, text);
    painter.setPen(Qt::black);
    painter.drawText(QRect(x, y, 200, 30), flags, text);
}

AboutBanner::AboutBanner(QWidget* parent) : QWidget(parent) {}

void AboutBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0.0, QColor(0xF4, 0xF1, 0xEC));
    sky.setColorAt(1.0, QColor(0xD5, 0xDB, 0xE3));
    painter.fillRect(rect(), sky);

    // A small oscilloscope screen on the left with a sine and its echo.
    const QRectF screen(16, 14, 188, height() - 28.0);
    painter.setPen(QPen(QColor(0x70, 0x70, 0x78), 1));
    painter.setBrush(QColor(0x00, 0x00, 0x3C));
    painter.drawRoundedRect(screen, 4, 4);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x70), 1, Qt::DotLine));
    for (int i = 1; i < 4; ++i) {
        const double y = screen.top() + i * screen.height() / 4;
        painter.drawLine(QPointF(screen.left() + 4, y), QPointF(screen.right() - 4, y));
    }
    const auto trace = [&](QColor colour, double amplitude, double phase) {
        QPainterPath path;
        for (int i = 0; i <= 170; ++i) {
            const double x = screen.left() + 9 + i;
            const double y =
                screen.center().y() - amplitude * std::sin(i * 2 * std::numbers::pi / 56.0 + phase);
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        painter.setPen(QPen(colour, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    trace(QColor(0xFF, 0xFF, 0x00), 30, 0.0);
    trace(QColor(0x00, 0xFF, 0x00), 18, 1.1);

    DrawProductName(painter, kNameX, kNameY);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawText(QRect(kNameX, kNameY + 26, 160, 40), Qt::AlignLeft | Qt::TextWordWrap,
                     "Sound-card test bench");
    painter.setPen(QColor(0xB0, 0xA8, 0xA0));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, kNavy);
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        onClick();
    QLabel::mouseReleaseEvent(event);
}

AboutWindow::AboutWindow(Engine& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName("FormAbout");
    setWindowTitle("About");
    setFixedSize(kClientWidth, kClientHeight);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ImageBanner = new AboutBanner(this);
    ImageBanner->setObjectName("ImageBanner");
    ImageBanner->setGeometry(0, 0, kClientWidth, kBannerHeight);

    auto* copyright = new QLabel("Quenwick", this);
    copyright->setObjectName("LabMaker");
    copyright->setGeometry(16, kBannerHeight + 18, 250, 16);

    LabWebAddress = new LinkLabel(QString(kMakerWebAddress).remove("https://"), this);
    LabWebAddress->setObjectName("LabWebAddress");
    LabWebAddress->setGeometry(16, kBannerHeight + 40, 250, 16);
    LabWebAddress->onClick = [this] { OpenWebSite(); };

    BitBtnClose = new QPushButton("OK", this);
    BitBtnClose->setObjectName("BitBtnClose");
    BitBtnClose->setGeometry(kClientWidth - 96, kClientHeight - 38, 80, 26);
    BitBtnClose->setDefault(true);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutWindow::OpenWebSite() {
    accept();
    engine_.Desktop().OpenUrl(QUrl(kMakerWebAddress));
}

}  // namespace tonalyx::ui
