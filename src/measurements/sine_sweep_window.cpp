// The sine sweep window.
#include "sine_sweep_window.h"

#include "core/audio_lock.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/state.h"
#include "files/result_export.h"
#include "measurements/picture_box.h"
#include "measurements/sine_sweep.h"
#include "plots/sweep_plot.h"
#include "plots/canvas.h"
#include "plots/test_layout.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

TFormSineTest* FormSineTest = nullptr;

TFormSineTest::TFormSineTest(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Sine Sweep Test"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 3, 2);
    MenuBar = new QMenuBar(this);
    menuFile = MenuBar->addMenu(QStringLiteral("&File"));
    menuSave = menuFile->addAction(QStringLiteral("&Save As  Text File (*.csv)..."));
    menuSavePicture = menuFile->addAction(QStringLiteral("Save &Picture (BMP or PNG)..."));
    menuSave->setShortcut(QKeySequence::Save);
    layout->setMenuBar(MenuBar);

    ImageSine = new PictureBox(this);
    ImageSine->setFixedSize(TestImageWidth, TestImageHeight);
    layout->addWidget(ImageSine);

    auto* row = new QHBoxLayout;
    LabFrequency = new QLabel(QStringLiteral("Frequency, Hz"), this);
    EditFrequency = new QLineEdit(QStringLiteral("0000"), this);
    EditFrequency->setReadOnly(true);
    EditFrequency->setFixedWidth(70);
    ProgressSweep = new QProgressBar(this);
    ProgressSweep->setRange(0, SweepPointCount);
    ProgressSweep->setValue(0);
    ProgressSweep->setFormat(QStringLiteral("%v of %m points"));
    BtnStart = new QPushButton(QStringLiteral("Start"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(LabFrequency);
    row->addWidget(EditFrequency);
    row->addWidget(ProgressSweep, 1);
    row->addWidget(BtnStart);
    row->addWidget(BtnClose);
    layout->addLayout(row);

    connect(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(menuSave, &QAction::triggered, this, [this] { menuSaveClick(); });
    connect(menuSavePicture, &QAction::triggered, this, [this] { menuSavePictureClick(); });

    // FormCreate: the plot's surface and the test plot area.
    SweepBitmap = CreateTestBitmap();
    SetTestLayout(TestImageWidth, TestImageHeight);
}

void TFormSineTest::DrawSineSweepLn() {
    ::DrawSineSweepLn(SweepBitmap);
    ImageSine->SetPicture(SweepBitmap);
    ShowProgress();
}

void TFormSineTest::ShowProgress() {
    ProgressSweep->setValue(std::clamp<int32_t>(SweepCount, 0, SweepPointCount));
}

void TFormSineTest::FormShow() {
    DrawSineSweepLn();
    TestTimeStamp = TimeStampText();
}

bool TFormSineTest::FormCloseQuery() {
    if (SweepRunning &&
        !Dialogs().Confirm(QStringLiteral("Are you sure you want to interrupt test?")))
        return false;
    {
        std::lock_guard lock(AudioLock);
        SweepRunning = false;
        FreqLeft = 10.0f;
        FreqRight = 20.0f;
    }
    BtnStart->setText(QStringLiteral("Start"));
    return true;
}

void TFormSineTest::BtnStartClick() {
    if (!SweepRunning) {
        StartSweep();
        BtnStart->setText(QStringLiteral("Stop"));
        ShowProgress();
    } else {
        StopSweep();
        BtnStart->setText(QStringLiteral("Start"));
    }
}

void TFormSineTest::BtnCloseClick() {
    close();
}

void TFormSineTest::menuSaveClick() {
    SaveTableAs(QString::fromLatin1(SweepTableTitle), QStringLiteral("SineSweep-") + TestTimeStamp,
                &WriteSweepCsv);
}

void TFormSineTest::menuSavePictureClick() {
    SavePictureAs(
        [this](int scale) {
            if (scale <= 1) return ImageSine->Picture();
            QImage large = CreateScaledPlotBitmap(TestImageWidth, TestImageHeight, scale);
            ::DrawSineSweepLn(large);
            return large;
        },
        QStringLiteral("SineSweep-") + TestTimeStamp);
}

void TFormSineTest::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormSineTest::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();  // hidden, not destroyed
    } else {
        event->ignore();
    }
}
