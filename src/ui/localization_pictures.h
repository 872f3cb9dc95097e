// The fixed pictures of the localization window, drawn as vector drawings in
// the window's palette so that they stay sharp at any scale: the set-up (two
// loudspeakers, the microphone on the line between them with its -X, 0 and X
// marks, and the pulses each loudspeaker plays) and the chart of the speed of
// sound in dry air against temperature. UI thread.
#pragma once

#include <QWidget>

namespace tonalyx::ui {

class LocalizationSetupPicture : public QWidget {
  public:
    explicit LocalizationSetupPicture(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class SoundSpeedChart : public QWidget {
  public:
    explicit SoundSpeedChart(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Speed of sound in dry air at `celsius` degrees, m/s: 331.3 * sqrt(1 + t / 273.15).
double SoundSpeedInDryAir(double celsius);

}  // namespace tonalyx::ui
