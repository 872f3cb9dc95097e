/*
 * Paints the small lamp pictures that show a state, and the label that displays one of them. The
 * StateImages constructor draws all six pictures once, in code, through Lamp and DisabledLamp;
 * Picture then only picks one by its state. A StateImage asks for a picture when its state
 * changes. As pixmaps are painted in the constructor, the QApplication must exist first.
 */
#include "ui/state_images.h"

#include <QPainter>
#include <QRadialGradient>

namespace tonalyx::ui {

namespace {

// A round lamp: `lit` colour in the middle fading to `rim`, with a thin dark
// ring, as on a hardware front panel.
QPixmap Lamp(QColor lit, QColor rim, QColor ring) {
    QPixmap pixmap(StatePictureSize, StatePictureSize);
    // A new QPixmap has undefined contents; without the fill the corners around the lamp would
    // show them.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(3.5, 3.5, 15, 15);
    // The body runs from 3.5 to 18.5, so its centre is (11, 11). The gradient starts at (9, 9),
    // which puts the highlight at the upper left; beyond its radius of 9 the rim colour simply
    // continues.
    QRadialGradient gradient(body.center() - QPointF(2, 2), 9);
    gradient.setColorAt(0.0, lit.lighter(150));
    gradient.setColorAt(0.45, lit);
    gradient.setColorAt(1.0, rim);
    painter.setBrush(gradient);
    painter.setPen(QPen(ring, 1.2));
    painter.drawEllipse(body);
    return pixmap;
}

// A flat, greyed lamp with a stroke across it: nothing to switch.
QPixmap DisabledLamp(QColor tint) {
    QPixmap pixmap = Lamp(QColor(0xD8, 0xD8, 0xD8), tint, QColor(0xA0, 0xA0, 0xA0));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1.5));
    // The stroke rises from lower left to upper right through the centre (11, 11).
    painter.drawLine(QPointF(7, 15), QPointF(15, 7));
    return pixmap;
}

}  // namespace

StateImages::StateImages()
    : ImageON(Lamp(QColor(0x30, 0xE0, 0x30), QColor(0x10, 0x80, 0x10), QColor(0x20, 0x50, 0x20))),
      ImageOff(Lamp(QColor(0x50, 0x70, 0x50), QColor(0x28, 0x38, 0x28), QColor(0x20, 0x30, 0x20))),
      ImageRecOn(
          Lamp(QColor(0xFF, 0x30, 0x20), QColor(0xA0, 0x10, 0x08), QColor(0x60, 0x10, 0x10))),
      ImageRecOff(
          Lamp(QColor(0x80, 0x40, 0x38), QColor(0x48, 0x20, 0x1C), QColor(0x40, 0x18, 0x18))),
      ImageRecDisable(DisabledLamp(QColor(0xC8, 0xB0, 0xB0))),
      ImageDisable(DisabledLamp(QColor(0xB0, 0xB8, 0xB0))) {}

const QPixmap& StateImages::Picture(StatePicture which) const {
    // Static because a reference is returned: a local pixmap would be gone by the time the caller
    // uses it. Being null, it leaves the label empty.
    static const QPixmap none;
    switch (which) {
        case StatePicture::On:
            return ImageON;
        case StatePicture::Off:
            return ImageOff;
        case StatePicture::RecOn:
            return ImageRecOn;
        case StatePicture::RecOff:
            return ImageRecOff;
        case StatePicture::RecDisable:
            return ImageRecDisable;
        case StatePicture::Disable:
            return ImageDisable;
        case StatePicture::None:
            break;
    }
    return none;
}

StateImage::StateImage(QWidget* parent, const StateImages& pictures)
    : QLabel(parent), pictures_(pictures) {
    setFixedSize(StatePictureSize, StatePictureSize);
}

void StateImage::Show(StatePicture which) {
    // A repeated state costs nothing, so callers may report it as often as they like without a
    // repaint.
    if (which == picture_) return;
    picture_ = which;
    setPixmap(pictures_.Picture(which));
}

}  // namespace tonalyx::ui
