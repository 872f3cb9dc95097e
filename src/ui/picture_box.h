// A widget that shows a QImage at its natural size: the plot images of the
// main window's panels and of the test windows (ImageSine, ImageAverage).
// It tells its owner when it is resized and what the mouse does over it.
// UI thread.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

namespace tonalyx::ui {

class PictureBox : public QWidget {
  public:
    explicit PictureBox(QWidget* parent = nullptr);
    // Copies `image` into the box and repaints; the box keeps the copy.
    void SetPicture(const QImage& image);
    // Shows `*bitmap` itself from now on, without a copy: the owner draws
    // into it and calls update(); it must outlive the box or be unset
    // (nullptr) first.
    void ShowBitmap(const QImage* bitmap);
    const QImage& Picture() const { return shown_ ? *shown_ : picture_; }

    // Set by the owner; each may stay empty.
    std::function<void()> OnResize;
    // The pointer moved to a pixel of the box (mouse tracking is on while set).
    std::function<void(QPoint)> OnHover;
    std::function<void()> OnLeave;
    // The wheel turned over a pixel by `steps` notches (up positive); the
    // owner returns whether it used them.
    std::function<bool(QPoint, int)> OnWheel;
    // A right click (or the menu key) at a pixel.
    std::function<void(QPoint)> OnContextMenu;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QImage picture_;
    const QImage* shown_ = nullptr;
    int wheelEighths_ = 0;  // wheel turn not yet a whole notch
};

}  // namespace tonalyx::ui
