// A widget that shows a QImage at its natural size.
#include "picture_box.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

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
