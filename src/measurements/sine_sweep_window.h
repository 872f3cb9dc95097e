// The sine sweep window: start/stop button, the frequency being stored, a
// progress bar of the points done, the sweep plot and the File menu that
// saves the table or the picture. UI thread.
#pragma once

#include <QImage>
#include <QWidget>

class PictureBox;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

class TFormSineTest : public QWidget {
  public:
    // FormCreate: creates SweepBitmap with the size of ImageSine and sets the
    // test plot area (TestLeft ... TestBottom).
    explicit TFormSineTest(QWidget* parent = nullptr);

    // Draws the sweep points stored so far into SweepBitmap and copies it
    // onto ImageSine.
    void DrawSineSweepLn();

    void FormShow();
    // True when the window may close; asks first while a sweep runs.
    bool FormCloseQuery();
    void BtnStartClick();
    void BtnCloseClick();
    void menuSaveClick();
    void menuSavePictureClick();
    // Shows SweepCount on the progress bar.
    void ShowProgress();

    // Controls, named as the handlers expect them.
    PictureBox* ImageSine = nullptr;
    QLabel* LabFrequency = nullptr;
    QLineEdit* EditFrequency = nullptr;
    QProgressBar* ProgressSweep = nullptr;
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnClose = nullptr;
    QMenuBar* MenuBar = nullptr;
    QMenu* menuFile = nullptr;
    QAction* menuSave = nullptr;
    QAction* menuSavePicture = nullptr;

    QImage SweepBitmap;  // 673 x 428, the plot's drawing surface

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The one sweep window, created at start (CreateTestWindows).
extern TFormSineTest* FormSineTest;
