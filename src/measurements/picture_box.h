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
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
};
