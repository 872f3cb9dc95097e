// The sine sweep window: start/stop button, the frequency being stored, a
// progress bar of the points done, the sweep plot and the File menu that
// saves the table or the picture. UI thread.
#pragma once

#include "core/engine.h"

#include "plots/plot_frame.h"

#include <QImage>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace tonalyx::measurements {
class MeasurementDriver;
class SineSweep;
}  // namespace tonalyx::measurements

namespace tonalyx::ui {

class PictureBox;

class SineSweepWindow : public QWidget {
  public:
    // FormCreate: creates SweepBitmap with the size of ImageSine and sets the
    // test plot area (TestLeft ... TestBottom). The window shows `sweep` of
    // `engine`, which runs in `driver`; all three outlive it.
    SineSweepWindow(Engine& engine, measurements::SineSweep& sweep,
                    measurements::MeasurementDriver& driver, QWidget* parent = nullptr);

    // Draws the sweep points stored so far into SweepBitmap and copies it
    // onto ImageSine.
    void DrawSineSweepLn();

    void FormShow();
    // True when the window may close; asks first while a sweep runs.
    bool FormCloseQuery();
    void StartOrStop();
    void CloseWindow();
    void SaveTable();
    void SavePicture();
    // Shows SweepCount on the progress bar.
    void ShowProgress();
    // The plan of the settings row, as the next Start takes it.
    void ApplyPlanSettings();
    // The vertical range: the boxes', or one that follows the data.
    plots::DbRange ChosenRange() const;

    // Controls, named as the handlers expect them.
    PictureBox* ImageSine = nullptr;
    QLabel* LabFrequency = nullptr;
    QLineEdit* EditFrequency = nullptr;
    QProgressBar* ProgressSweep = nullptr;
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnClose = nullptr;
    // The plan: start and stop frequency, points per octave (first entry: the
    // steps of 10, 50, 100 and 200 Hz), level; and the vertical range.
    QSpinBox *SpinStart = nullptr, *SpinStop = nullptr, *SpinLevel = nullptr;
    QComboBox* CmbBoxPerOctave = nullptr;
    QCheckBox* ChBoxFollowData = nullptr;
    QSpinBox *SpinTopDb = nullptr, *SpinBottomDb = nullptr;
    QMenuBar* MenuBar = nullptr;
    QMenu* menuFile = nullptr;
    QAction* menuSave = nullptr;
    QAction* menuSavePicture = nullptr;

    QImage SweepBitmap;  // 673 x 428, the plot's drawing surface

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    Engine& engine_;
    measurements::SineSweep& sweep_;
    measurements::MeasurementDriver& driver_;
};

}  // namespace tonalyx::ui
