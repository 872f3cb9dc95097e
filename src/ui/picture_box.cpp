// A widget that shows a QImage at its natural size.
#include "picture_box.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tonalyx::ui {

namespace {
constexpr int EighthsPerNotch = 120;  // angle units of one wheel notch
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void PictureBox::SetPicture(const QImage& image) {
    shown_ = nullptr;
    picture_ = image.copy();
    update();
}

void PictureBox::ShowBitmap(const QImage* bitmap) {
    shown_ = bitmap;
    picture_ = QImage();
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture = Picture();
    if (!picture.isNull()) painter.drawImage(0, 0, picture);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize();
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (OnHover) OnHover(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void PictureBox::leaveEvent(QEvent* event) {
    if (OnLeave) OnLeave();
    QWidget::leaveEvent(event);
}

void PictureBox::wheelEvent(QWheelEvent* event) {
    wheelEighths_ += event->angleDelta().y();
    const int steps = wheelEighths_ / EighthsPerNotch;
    wheelEighths_ -= steps * EighthsPerNotch;
    if (steps != 0 && OnWheel && OnWheel(event->position().toPoint(), steps)) {
        event->accept();
        return;
    }
    event->ignore();
}

void PictureBox::contextMenuEvent(QContextMenuEvent* event) {
    if (OnContextMenu) {
        OnContextMenu(event->pos());
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

}  // namespace tonalyx::ui
