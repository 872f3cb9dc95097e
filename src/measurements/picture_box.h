// A widget that shows a QImage at its natural size: the picture controls of
// the test windows (ImageSine, ImageAverage). UI thread.
#pragma once

#include <QImage>
#include <QWidget>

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

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    const QImage* shown_ = nullptr;
};
