// The microphone localization window: the measured pulse spacing, the
// editable speed of sound, the microphone position, and its own 100 ms
// timer that turns the spacing into the position. UI thread.
#pragma once

#include "core/engine.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tonalyx::measurements {
class Localization;
class MeasurementDriver;
}  // namespace tonalyx::measurements

namespace tonalyx::ui {

class LocalizationWindow : public QWidget {
  public:
    // FormCreate: the speed field shows the stored speed of sound. The
    // window shows `localization` of `engine`, which runs in `driver` while
    // the window is shown; all three outlive it.
    LocalizationWindow(Engine& engine, measurements::Localization& localization,
                       measurements::MeasurementDriver& driver, QWidget* parent = nullptr);

    void FormShow();
    void FormClose();
    void CloseWindow();
    // PositionTimer: MicPosition from PulseDelay, shown in LabEditXi.
    void ShowMicrophonePosition();
    // Every change of the speed field's text: a number takes effect at once,
    // anything else (a text still being typed) changes nothing.
    void SpeedOfSoundTyped();
    // Enter or leaving the field: a text that is not a number is replaced by
    // the speed in use and the user is told once.
    void SpeedOfSoundEntered();
    // Shows 20 - PulseDelay in EditPulseDelay with two decimals.
    void ShowPulseDelay();

    QLineEdit* EditPulseDelay = nullptr;
    QLabel* LabVelocity = nullptr;
    QLineEdit* LabEditVelocity = nullptr;
    // Under the speed field: why the text typed last is no speed (hidden
    // while the field holds one).
    QLabel* LabSpeedNote = nullptr;
    QLabel* LabXi = nullptr;
    QLineEdit* LabEditXi = nullptr;
    QPushButton* BtnClose = nullptr;
    QTimer* PositionTimer = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    Engine& engine_;
    measurements::Localization& localization_;
    measurements::MeasurementDriver& driver_;
};

}  // namespace tonalyx::ui
