// The spectrum averaging window.
#include "spectrum_average_window.h"

#include "core/audio_lock.h"
#include "core/number_format.h"
#include "core/state.h"
#include "files/result_export.h"
#include "ui/picture_box.h"
#include "measurements/spectrum_average.h"
#include "plots/average_plot.h"
#include "plots/canvas.h"
#include "plots/test_layout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

TFSpectrumAverage* FSpectrumAverage = nullptr;

TFSpectrumAverage::TFSpectrumAverage(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Spectrum Averaging"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    MenuBar = new QMenuBar(this);
    menuFile = MenuBar->addMenu(QStringLiteral("&File"));
    menuSaveAs = menuFile->addAction(QStringLiteral("&Save As Text File (*.csv)..."));
    menuSavePicture = menuFile->addAction(QStringLiteral("Save &Picture (BMP or PNG)..."));
    menuSaveAs->setShortcut(QKeySequence::Save);
    layout->setMenuBar(MenuBar);

    ImageAverage = new PictureBox(this);
    ImageAverage->setFixedSize(TestImageWidth, TestImageHeight);
    layout->addWidget(ImageAverage);

    auto* row = new QHBoxLayout;
    ChBoxShow1 = new QCheckBox(QStringLiteral("Show Generator"), this);
    ChBoxShow2 = new QCheckBox(QStringLiteral("Show Recording Device"), this);
    ChBoxShow1->setChecked(true);
    ChBoxShow2->setChecked(true);
    LabSamples = new QLabel(QStringLiteral("Samples"), this);
    EditN = new QLineEdit(QStringLiteral("0"), this);
    EditN->setReadOnly(true);
    EditN->setFixedWidth(80);
    BtnStart = new QPushButton(QStringLiteral("Start"), this);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(ChBoxShow1);
    row->addWidget(ChBoxShow2);
    row->addStretch(1);
    row->addWidget(LabSamples);
    row->addWidget(EditN);
    row->addWidget(BtnStart);
    row->addWidget(BtnClose);
    layout->addLayout(row);

    connect(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(ChBoxShow1, &QCheckBox::clicked, this, [this] { ChBoxShow1Click(); });
    connect(ChBoxShow2, &QCheckBox::clicked, this, [this] { ChBoxShow2Click(); });
    connect(menuSaveAs, &QAction::triggered, this, [this] { menuSaveAsClick(); });
    connect(menuSavePicture, &QAction::triggered, this, [this] { menuSavePictureClick(); });

    // FormCreate: the plot's surface and the test plot area.
    AverageBitmap = CreateTestBitmap();
    SetTestLayout(TestImageWidth, TestImageHeight);
}

void TFSpectrumAverage::DrawSpecAverLn() {
    ::DrawSpecAverLn(AverageBitmap);
    ImageAverage->SetPicture(AverageBitmap);
}

void TFSpectrumAverage::ShowCount() {
    uint32_t count = 0;
    {
        std::lock_guard lock(AudioLock);
        count = AverageCount;
    }
    EditN->setText(QString::number(count));
}

void TFSpectrumAverage::FormShow() {
    DrawSpecAverLn();
    TestTimeStamp = TimeStampText();
}

void TFSpectrumAverage::FormClose() {
    StopAveraging();
    BtnStart->setText(QStringLiteral("Start"));
}

void TFSpectrumAverage::BtnStartClick() {
    if (!AverageRunning) {
        BtnStart->setText(QStringLiteral("Stop"));
        StartAveraging();
    } else {
        BtnStart->setText(QStringLiteral("Start"));
        StopAveraging();
        TestTimeStamp = TimeStampText();
    }
}

void TFSpectrumAverage::BtnCloseClick() {
    close();
}

void TFSpectrumAverage::ChBoxShow1Click() {
    AverageShowGenerator = ChBoxShow1->isChecked();
    DrawSpecAverLn();
}

void TFSpectrumAverage::ChBoxShow2Click() {
    AverageShowDevice = ChBoxShow2->isChecked();
    DrawSpecAverLn();
}

void TFSpectrumAverage::menuSaveAsClick() {
    SaveTableAs(QString::fromLatin1(AverageTableTitle),
                QStringLiteral("AveragedSpectrum-") + TestTimeStamp, &WriteAverageCsv);
}

void TFSpectrumAverage::menuSavePictureClick() {
    SavePictureAs(
        [this](int scale) {
            if (scale <= 1) return ImageAverage->Picture();
            QImage large = CreateScaledPlotBitmap(TestImageWidth, TestImageHeight, scale);
            ::DrawSpecAverLn(large);
            return large;
        },
        QStringLiteral("AveragedSpectrum-") + TestTimeStamp);
}

void TFSpectrumAverage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFSpectrumAverage::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();  // hidden, not destroyed
}
