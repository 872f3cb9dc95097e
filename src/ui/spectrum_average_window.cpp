// The spectrum averaging window.
#include "spectrum_average_window.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "files/result_export.h"
#include "ui/picture_box.h"
#include "measurements/measurement_driver.h"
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

using namespace tonalyx::files;
using namespace tonalyx::plots;

namespace tonalyx::ui {

// Sets the boxes before connecting them, and draws nothing itself: the first drawing comes from
// FormShow.
SpectrumAverageWindow::SpectrumAverageWindow(Engine& engine,
                                             measurements::SpectrumAveraging& averaging,
                                             measurements::MeasurementDriver& driver,
                                             QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), averaging_(averaging), driver_(driver) {
    setWindowTitle(QStringLiteral("Spectrum Averaging"));
    // Replaces the whole set of flags, so Qt::Window has to be named again. With
    // CustomizeWindowHint only the listed decorations are asked for: a title and a close button,
    // but no minimise or maximise button.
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

    connect(BtnStart, &QPushButton::clicked, this, [this] { StartOrStop(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    // The clicked signal comes only from the user's action, not from setChecked, so setting a box
    // in code does not redraw the plot.
    connect(ChBoxShow1, &QCheckBox::clicked, this, [this] { SwitchAverageCurve1(); });
    connect(ChBoxShow2, &QCheckBox::clicked, this, [this] { SwitchAverageCurve2(); });
    connect(menuSaveAs, &QAction::triggered, this, [this] { SaveTable(); });
    connect(menuSavePicture, &QAction::triggered, this, [this] { SavePicture(); });

    // FormCreate: the plot's surface and the test plot area.
    AverageBitmap = CreateTestBitmap();
    // Writes the engine's shared layout with the same size as the sweep window does, so either
    // window may be created first.
    SetTestLayout(engine_, TestImageWidth, TestImageHeight);
}

// The `::` is needed to reach the plot function outside the class; the plain name would find this
// method, which takes no arguments.
void SpectrumAverageWindow::DrawSpecAverLn() {
    ::DrawSpecAverLn(engine_, AverageBitmap);
    ImageAverage->SetPicture(AverageBitmap);
}

void SpectrumAverageWindow::ShowCount() { EditN->setText(QString::number(averaging_.Count())); }

void SpectrumAverageWindow::FormShow() {
    DrawSpecAverLn();
    // Gives the saved files a name even if nothing is started or stopped after the window opens; a
    // stop by the button renews it.
    engine_.folders.testTimeStamp = TimeStampText();
}

// Closing asks no question, unlike the sweep window, and stops the averaging in any case. The
// caption is set back because the hidden window is shown again later.
void SpectrumAverageWindow::FormClose() {
    driver_.Stop(averaging_);
    BtnStart->setText(QStringLiteral("Start"));
}

// The state of the averaging decides, not the caption. Start leaves the time stamp as it is, while
// Stop sets a new one, so files saved afterwards are named by the time the averaging was stopped.
void SpectrumAverageWindow::StartOrStop() {
    if (averaging_.Finished()) {
        BtnStart->setText(QStringLiteral("Stop"));
        driver_.Run(averaging_, measurements::SteadyClockMs());
    } else {
        BtnStart->setText(QStringLiteral("Start"));
        driver_.Stop(averaging_);
        engine_.folders.testTimeStamp = TimeStampText();
    }
}

// Leads to closeEvent and so to FormClose, which stops a running averaging.
void SpectrumAverageWindow::CloseWindow() { close(); }

void SpectrumAverageWindow::SwitchAverageCurve1() {
    // The plot function is given only the engine and a surface, so the box's state has to be
    // stored in the engine before the redraw; in the other order the plot would lag one click
    // behind.
    engine_.measurements.averageShowGenerator = ChBoxShow1->isChecked();
    DrawSpecAverLn();
}

void SpectrumAverageWindow::SwitchAverageCurve2() {
    // As for the first curve: store the choice, then draw. A saved picture follows the same two
    // choices.
    engine_.measurements.averageShowDevice = ChBoxShow2->isChecked();
    DrawSpecAverLn();
}

void SpectrumAverageWindow::SaveTable() {
    // The proposed name ends in the engine's time stamp as it is at the moment of saving, which a
    // sweep window shown in the meantime may have renewed.
    SaveTableAs(engine_, QString::fromLatin1(AverageTableTitle),
                QStringLiteral("AveragedSpectrum-") + engine_.folders.testTimeStamp,
                &WriteAverageCsv);
}

void SpectrumAverageWindow::SavePicture() {
    SavePictureAs(
        engine_,
        [this](int scale) {
            // Scale 1 or less hands over the picture already on screen; above that the curves are
            // drawn again on a larger surface, which keeps lines and text sharp.
            if (scale <= 1) return ImageAverage->Picture();
            QImage large = CreateScaledPlotBitmap(TestImageWidth, TestImageHeight, scale);
            ::DrawSpecAverLn(engine_, large);
            return large;
        },
        QStringLiteral("AveragedSpectrum-") + engine_.folders.testTimeStamp);
}

void SpectrumAverageWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Being restored by the window system is not a new opening: FormShow would replace the time
    // stamp set at the last stop.
    if (!event->spontaneous()) FormShow();
}

void SpectrumAverageWindow::closeEvent(QCloseEvent* event) {
    // Runs before the event is accepted, so no averaging goes on behind a hidden window.
    FormClose();
    event->accept();  // hidden, not destroyed
}

}  // namespace tonalyx::ui
