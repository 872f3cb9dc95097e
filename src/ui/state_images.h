// The hidden holder of the 22 x 22 state pictures (device on/off/disabled,
// recorder on/off/disabled) and the indicator that shows one of them. UI thread.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace tonalyx::ui {

enum class StatePicture { None, On, Off, RecOn, RecOff, RecDisable, Disable };

inline constexpr int StatePictureSize = 22;  // pixels, square

// Never shown; holds ImageON, ImageOff, ImageRecOn, ImageRecOff,
// ImageRecDisable and ImageDisable, drawn once at creation.
class StateImages {
  public:
    StateImages();
    const QPixmap& Picture(StatePicture which) const;

    QPixmap ImageON, ImageOff, ImageRecOn, ImageRecOff, ImageRecDisable, ImageDisable;
};

// An indicator (ImageIsAOut, ImageIsAIn1, ImageIsAIn2, ImageRecord): shows one
// picture of `pictures` (the main window's, which outlive it) and remembers
// which.
class StateImage : public QLabel {
  public:
    StateImage(QWidget* parent, const StateImages& pictures);
    void Show(StatePicture which);
    StatePicture Picture() const { return picture_; }

  private:
    const StateImages& pictures_;
    StatePicture picture_ = StatePicture::None;
};

}  // namespace tonalyx::ui
