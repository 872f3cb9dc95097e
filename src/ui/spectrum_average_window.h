// The spectrum averaging window: start/stop, the count of averaged blocks,
// the two "Show" boxes, the averaged-spectrum plot and the File menu that
// saves the table or the picture. UI thread.
#pragma once

#include "core/engine.h"

#include <QImage>
#include <QWidget>

class QCheckBox;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace tonalyx::measurements {
class MeasurementDriver;
class SpectrumAveraging;
}  // namespace tonalyx::measurements

namespace tonalyx::ui {

class PictureBox;

class SpectrumAverageWindow : public QWidget {
  public:
    // FormCreate: creates AverageBitmap with the size of ImageAverage and sets
    // the test plot area (TestLeft ... TestBottom). The window shows
    // `averaging` of `engine`, which runs in `driver`; all three outlive it.
    SpectrumAverageWindow(Engine& engine, measurements::SpectrumAveraging& averaging,
                          measurements::MeasurementDriver& driver, QWidget* parent = nullptr);

    // Draws the running means (copied under the engine's lock) into
    // AverageBitmap and copies it onto ImageAverage.
    void DrawSpecAverLn();

    void FormShow();
    void FormClose();
    void StartOrStop();
    void CloseWindow();
    void SwitchAverageCurve1();
    void SwitchAverageCurve2();
    void SaveTable();
    void SavePicture();
    // EditN = AverageCount (read under the engine's lock).
    void ShowCount();

    PictureBox* ImageAverage = nullptr;
    QLabel* LabSamples = nullptr;
    QLineEdit* EditN = nullptr;
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnClose = nullptr;
    QCheckBox* ChBoxShow1 = nullptr;
    QCheckBox* ChBoxShow2 = nullptr;
    QMenuBar* MenuBar = nullptr;
    QMenu* menuFile = nullptr;
    QAction* menuSaveAs = nullptr;
    QAction* menuSavePicture = nullptr;

    QImage AverageBitmap;  // 673 x 428, the plot's drawing surface

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    Engine& engine_;
    measurements::SpectrumAveraging& averaging_;
    measurements::MeasurementDriver& driver_;
};

}  // namespace tonalyx::ui
