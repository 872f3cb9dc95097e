// The sine sweep window.
#include "sine_sweep_window.h"

#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "files/result_export.h"
#include "ui/picture_box.h"
#include "measurements/measurement_driver.h"
#include "measurements/sine_sweep.h"
#include "plots/sweep_plot.h"
#include "plots/canvas.h"
#include "plots/test_layout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using namespace tonalyx::files;
using namespace tonalyx::measurements;
using namespace tonalyx::plots;
using namespace tonalyx::ui;

namespace tonalyx::ui {

using measurements::SteadyClockMs;

SineSweepWindow::SineSweepWindow(Engine& engine, measurements::SineSweep& sweep,
                                 measurements::MeasurementDriver& driver, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), sweep_(sweep), driver_(driver) {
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

    // The plan.
    const auto spin = [this](int low, int high, int value, const QString& suffix) {
        auto* box = new QSpinBox(this);
        box->setRange(low, high);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    const SweepPlan plan = sweep_.Plan();
    SpinStart = spin(static_cast<int>(SweepLowestHz), static_cast<int>(SweepHighestHz),
                     static_cast<int>(plan.startHz), QStringLiteral(" Hz"));
    SpinStop = spin(static_cast<int>(SweepLowestHz), static_cast<int>(SweepHighestHz),
                    static_cast<int>(plan.stopHz), QStringLiteral(" Hz"));
    SpinLevel = spin(-100, 0, static_cast<int>(plan.levelDb), QStringLiteral(" dBFS"));
    CmbBoxPerOctave = new QComboBox(this);
    CmbBoxPerOctave->addItem(QStringLiteral("10/50/100/200 Hz steps"), 0);
    for (const int points : {3, 6, 12, 24, 48})
        CmbBoxPerOctave->addItem(QStringLiteral("%1 per octave").arg(points), points);
    auto* planRow = new QHBoxLayout;
    planRow->addWidget(new QLabel(QStringLiteral("From"), this));
    planRow->addWidget(SpinStart);
    planRow->addWidget(new QLabel(QStringLiteral("to"), this));
    planRow->addWidget(SpinStop);
    planRow->addWidget(new QLabel(QStringLiteral("Points"), this));
    planRow->addWidget(CmbBoxPerOctave);
    planRow->addWidget(new QLabel(QStringLiteral("Level"), this));
    planRow->addWidget(SpinLevel);
    planRow->addStretch(1);
    layout->addLayout(planRow);

    // The vertical range.
    ChBoxFollowData = new QCheckBox(QStringLiteral("Range follows the data"), this);
    SpinTopDb = spin(-150, 20, 0, QStringLiteral(" dB"));
    SpinBottomDb = spin(-160, 10, -120, QStringLiteral(" dB"));
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("Vertical range: top"), this));
    rangeRow->addWidget(SpinTopDb);
    rangeRow->addWidget(new QLabel(QStringLiteral("bottom"), this));
    rangeRow->addWidget(SpinBottomDb);
    rangeRow->addWidget(ChBoxFollowData);
    rangeRow->addStretch(1);
    layout->addLayout(rangeRow);
    for (QSpinBox* box : {SpinStart, SpinStop, SpinLevel})
        connect(box, &QSpinBox::valueChanged, this, [this] { ApplyPlanSettings(); });
    connect(CmbBoxPerOctave, &QComboBox::currentIndexChanged, this,
            [this] { ApplyPlanSettings(); });
    for (QSpinBox* box : {SpinTopDb, SpinBottomDb})
        connect(box, &QSpinBox::valueChanged, this, [this] { DrawSineSweepLn(); });
    connect(ChBoxFollowData, &QCheckBox::toggled, this, [this](bool follow) {
        SpinTopDb->setEnabled(!follow);
        SpinBottomDb->setEnabled(!follow);
        DrawSineSweepLn();
    });

    connect(BtnStart, &QPushButton::clicked, this, [this] { StartOrStop(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    connect(menuSave, &QAction::triggered, this, [this] { SaveTable(); });
    connect(menuSavePicture, &QAction::triggered, this, [this] { SavePicture(); });

    // FormCreate: the plot's surface and the test plot area.
    SweepBitmap = CreateTestBitmap();
    SetTestLayout(engine_, TestImageWidth, TestImageHeight);
}

DbRange SineSweepWindow::ChosenRange() const {
    if (ChBoxFollowData->isChecked()) return SweepDataRange(engine_);
    const double top = SpinTopDb->value(), bottom = SpinBottomDb->value();
    // A range upside down or empty is read the right way up, at least 10 dB.
    return {std::max(top, bottom + 10.0), std::min(bottom, top)};
}

void SineSweepWindow::ApplyPlanSettings() {
    SweepPlan plan;
    plan.startHz = static_cast<float>(SpinStart->value());
    plan.stopHz = static_cast<float>(SpinStop->value());
    plan.pointsPerOctave = CmbBoxPerOctave->currentData().toInt();
    plan.levelDb = static_cast<float>(SpinLevel->value());
    const SweepPlan used = sweep_.SetPlan(plan);
    if (sweep_.Finished()) ProgressSweep->setRange(0, SweepPlanPoints(used));
}

void SineSweepWindow::DrawSineSweepLn() {
    ::DrawSineSweepLn(engine_, SweepBitmap, ChosenRange());
    ImageSine->SetPicture(SweepBitmap);
    ShowProgress();
}

void SineSweepWindow::ShowProgress() {
    ProgressSweep->setValue(
        std::clamp<int32_t>(engine_.measurements.sweepCount, 0, ProgressSweep->maximum()));
}

void SineSweepWindow::FormShow() {
    DrawSineSweepLn();
    engine_.folders.testTimeStamp = TimeStampText();
}

bool SineSweepWindow::FormCloseQuery() {
    if (!sweep_.Finished() &&
        !engine_.Dialogs().Confirm(QStringLiteral("Are you sure you want to interrupt test?")))
        return false;
    // Also with no sweep running: the generator goes back to 10 and 20 Hz.
    sweep_.StopForClose();
    driver_.Stop(sweep_);
    BtnStart->setText(QStringLiteral("Start"));
    return true;
}

void SineSweepWindow::StartOrStop() {
    if (sweep_.Finished()) {
        ApplyPlanSettings();
        driver_.Run(sweep_, SteadyClockMs());
        BtnStart->setText(QStringLiteral("Stop"));
        ShowProgress();
    } else {
        driver_.Stop(sweep_);
        BtnStart->setText(QStringLiteral("Start"));
    }
}

void SineSweepWindow::CloseWindow() { close(); }

void SineSweepWindow::SaveTable() {
    SaveTableAs(engine_, QString::fromLatin1(SweepTableTitle),
                QStringLiteral("SineSweep-") + engine_.folders.testTimeStamp, &WriteSweepCsv);
}

void SineSweepWindow::SavePicture() {
    SavePictureAs(
        engine_,
        [this](int scale) {
            if (scale <= 1) return ImageSine->Picture();
            QImage large = CreateScaledPlotBitmap(TestImageWidth, TestImageHeight, scale);
            ::DrawSineSweepLn(engine_, large, ChosenRange());
            return large;
        },
        QStringLiteral("SineSweep-") + engine_.folders.testTimeStamp);
}

void SineSweepWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void SineSweepWindow::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();  // hidden, not destroyed
    } else {
        event->ignore();
    }
}

}  // namespace tonalyx::ui
