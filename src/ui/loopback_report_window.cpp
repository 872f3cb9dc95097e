// The loopback report window.
#include "ui/loopback_report_window.h"

#include "audio/audio_backend.h"
#include "audio/loop_pair.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "report/loopback_report.h"
#include "report/report_limits.h"
#include "report/report_plots.h"
#include "report/report_writers.h"
#include "ui/main_window.h"
#include "ui/worker_mailbox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace tonalyx::ui {

namespace {

constexpr double LowestLevelDbfs = -60.0;

}  // namespace

LoopbackReportWindow::LoopbackReportWindow(Engine& engine, MainWindow* main)
    : QWidget(main, Qt::Window), engine_(engine), main_(main), mailbox_(new WorkerMailbox(this)) {
    setObjectName(QStringLiteral("FormLoopbackReport"));
    setWindowTitle(QStringLiteral("Loopback Report"));
    auto* grid = new QGridLayout;
    CmbBoxOutput = new QComboBox(this);
    CmbBoxInput = new QComboBox(this);
    CmbBoxRate = new QComboBox(this);
    for (const int rate : {44100, 48000, 96000})
        CmbBoxRate->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    CmbBoxFormat = new QComboBox(this);
    CmbBoxFormat->addItem(QStringLiteral("16-bit"), static_cast<int>(SampleFormat::S16));
    CmbBoxFormat->addItem(QStringLiteral("24-bit"), static_cast<int>(SampleFormat::S24));
    CmbBoxFormat->addItem(QStringLiteral("32-bit float"), static_cast<int>(SampleFormat::F32));
    LabEditLevel = new QLineEdit(QStringLiteral("-1"), this);
    LabEditLimits = new QLineEdit(this);
    LabEditLimits->setPlaceholderText(QStringLiteral("none: a TOML file of [[limit]] tables"));
    BtnStart = new QPushButton(QStringLiteral("Start"), this);
    BtnSave = new QPushButton(QStringLiteral("Save Report..."), this);
    BtnSave->setEnabled(false);
    grid->addWidget(new QLabel(QStringLiteral("Playback device"), this), 0, 0);
    grid->addWidget(CmbBoxOutput, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Recording device"), this), 1, 0);
    grid->addWidget(CmbBoxInput, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sample rate"), this), 2, 0);
    grid->addWidget(CmbBoxRate, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sample format"), this), 3, 0);
    grid->addWidget(CmbBoxFormat, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Level [dBFS]"), this), 4, 0);
    grid->addWidget(LabEditLevel, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Limits file"), this), 5, 0);
    grid->addWidget(LabEditLimits, 5, 1);
    grid->addWidget(BtnStart, 0, 2);
    grid->addWidget(BtnSave, 1, 2);
    ProgressReport = new QProgressBar(this);
    ProgressReport->setRange(0, 100);
    LabStatus = new QLabel(this);
    LabStatus->setWordWrap(true);
    TableSummary = new QTableWidget(0, 4, this);
    TableSummary->setHorizontalHeaderLabels({QStringLiteral("figure"), QStringLiteral("left"),
                                             QStringLiteral("right"), QStringLiteral("unit")});
    TableSummary->horizontalHeader()->setStretchLastSection(true);
    TableSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TabPlots = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ProgressReport);
    layout->addWidget(LabStatus);
    auto* split = new QHBoxLayout;
    split->addWidget(TableSummary, 2);
    split->addWidget(TabPlots, 3);
    layout->addLayout(split, 1);
    resize(1200, 560);
    connect(BtnStart, &QPushButton::clicked, this, &LoopbackReportWindow::StartRun);
    connect(BtnSave, &QPushButton::clicked, this, &LoopbackReportWindow::SaveResults);
    ListDevices();
}

LoopbackReportWindow::~LoopbackReportWindow() {
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
}

void LoopbackReportWindow::ListDevices() {
    WaveDeviceLayer& layer = WaveDevices(engine_);
    CmbBoxOutput->clear();
    CmbBoxInput->clear();
    for (int d = 0; d < layer.OutputDeviceCount(); ++d)
        CmbBoxOutput->addItem(layer.OutputDeviceCaps(d).name);
    for (int d = 0; d < layer.InputDeviceCount(); ++d)
        CmbBoxInput->addItem(layer.InputDeviceCaps(d).name);
    // The devices the main window uses: its playback device and input 2's
    // recording device (the one the sweep measures), not the first listed.
    if (engine_.devices.outputDevice >= 0 && engine_.devices.outputDevice < CmbBoxOutput->count())
        CmbBoxOutput->setCurrentIndex(engine_.devices.outputDevice);
    if (engine_.devices.inputDevice2 >= 0 && engine_.devices.inputDevice2 < CmbBoxInput->count())
        CmbBoxInput->setCurrentIndex(engine_.devices.inputDevice2);
    // The rate the main window runs at, where the report takes it (on JACK
    // the server's, so the first run is not refused).
    const int rate = CmbBoxRate->findData(static_cast<int>(engine_.format.sampleRate));
    if (rate >= 0) CmbBoxRate->setCurrentIndex(rate);
}

void LoopbackReportWindow::StartRun() {
    if (Running()) return;
    // Refusals are said in the status line, before anything plays.
    const TypedNumber typed =
        ReadTypedNumber(LabEditLevel->text(), engine_.folders.decimalSeparator);
    const double level = typed.value.value_or(0.0);
    if (!typed.value || level < LowestLevelDbfs || level > 0.0) {
        LabStatus->setText(
            typed.value
                ? QStringLiteral("The level must lie between %1 and 0 dBFS.").arg(LowestLevelDbfs)
                : typed.problem);
        return;
    }
    if (CmbBoxOutput->currentIndex() < 0 || CmbBoxInput->currentIndex() < 0) {
        LabStatus->setText(QStringLiteral("Choose a playback and a recording device."));
        return;
    }
    const QString loopProblem = LoopPairProblem(WaveDevices(engine_), CmbBoxOutput->currentIndex(),
                                                CmbBoxInput->currentIndex());
    if (!loopProblem.isEmpty()) {
        LabStatus->setText(loopProblem);
        return;
    }
    // A limits file is read before anything plays; a bad one is said in the
    // status line with its line.
    std::optional<LimitSet> limits;
    if (const QString path = LabEditLimits->text().trimmed(); !path.isEmpty()) {
        LimitSet read;
        QString error;
        if (!ReadLimitsFile(path, &read, &error)) {
            LabStatus->setText(error);
            return;
        }
        limits = std::move(read);
    }
    if (engine_.recorder.recording) {
        engine_.Dialogs().ShowMessage(
            QStringLiteral("Stop the recording first: the loopback report pauses the inputs."));
        return;
    }
    ReportSettings settings;
    settings.numbers = NumberFormatOf(engine_);
    settings.sequence.levelDbfs = level;
    settings.sequence.rate = CmbBoxRate->currentData().toInt();
    settings.format = static_cast<SampleFormat>(CmbBoxFormat->currentData().toInt());
    settings.outputDevice = CmbBoxOutput->currentIndex();
    settings.inputDevice = CmbBoxInput->currentIndex();

    // The live panels pause: their refresh stops and the open inputs close,
    // so the pump analyses nothing meanwhile and the run has the computer to
    // itself. The playback device is handed to the report. All of it comes
    // back when the report ends.
    if (main_ && main_->RefreshTimer) main_->RefreshTimer->stop();
    reopenPlayback_ = engine_.devices.outputOpen;
    if (engine_.devices.outputOpen) CloseOutput(engine_);
    for (int n = 1; n <= 2; ++n) {
        reopenInput_[n] = engine_.devices.inputOpen[n];
        if (engine_.devices.inputOpen[n]) CloseInput(engine_, n);
    }

    BtnStart->setEnabled(false);
    BtnSave->setEnabled(false);
    ProgressReport->setValue(0);
    // Where the audio system will convert, said before the run.
    const QString conversion = ServerConversionNote(WaveDevices(engine_), settings);
    LabStatus->setText(QStringLiteral("Playing and recording the test sequence...") +
                       (conversion.isEmpty() ? QString()
                                             : QStringLiteral("\nBefore the run the audio system "
                                                              "said: ") +
                                                   conversion + QLatin1Char('.')));
    cancel_.store(false);
    // What the worker reports reaches the window through its mailbox; the
    // destructor joins the worker before the mailbox (a child) goes.
    WorkerMailbox* mailbox = mailbox_;
    DuplexHooks hooks;
    hooks.wait = waitForTests_;
    hooks.cancel = &cancel_;
    hooks.progress = [this, mailbox](double share) {
        mailbox->Post([this, share] { ProgressReport->setValue(static_cast<int>(share * 100.0)); });
    };
    // A worker of its own rather than the main window's measurement driver:
    // the duplex run looks at its buffers every 5 ms, and the analysis after
    // it takes seconds; the worker feeds the run through a driver of its own.
    // The layer is the engine's choice, read here on the UI thread; the
    // worker touches nothing else of the engine.
    WaveDeviceLayer* layer = &WaveDevices(engine_);
    mailbox_->Open();
    worker_ = std::thread([this, mailbox, layer, settings, hooks, limits] {
        ReportResults results = RunLoopbackReport(*layer, settings, hooks);
        if (limits && results.measured) ApplyLimits(*limits, &results);
        mailbox->Post([this, results] { Finished(results); });
    });
}

void LoopbackReportWindow::Finished(const ReportResults& results) {
    if (worker_.joinable()) worker_.join();
    mailbox_->Close();
    results_ = results;
    if (main_ && main_->RefreshTimer) main_->RefreshTimer->start();
    if (reopenPlayback_) OpenOutput(engine_, engine_.devices.outputDevice);
    reopenPlayback_ = false;
    for (int n = 1; n <= 2; ++n) {
        if (reopenInput_[n])
            OpenInput(engine_, n,
                      n == 1 ? engine_.devices.inputDevice1 : engine_.devices.inputDevice2);
        reopenInput_[n] = false;
    }
    BtnStart->setEnabled(true);
    ProgressReport->setValue(100);
    ShowResults();
}

void LoopbackReportWindow::ShowResults() {
    TableSummary->setRowCount(0);
    while (TabPlots->count() > 0) {
        QWidget* page = TabPlots->widget(0);
        TabPlots->removeTab(0);
        delete page;
    }
    if (!results_.measured) {
        LabStatus->setText(QStringLiteral("The report failed: ") + results_.failure);
        return;
    }
    const QString verdict = results_.verdict == Verdict::Pass ? QStringLiteral("Pass.")
                            : results_.verdict == Verdict::Warn
                                ? QStringLiteral("Pass with warnings.")
                                : QStringLiteral("Fail.");
    LabStatus->setText(verdict + QLatin1Char(' ') + HealthTexts(results_).join(QLatin1Char(' ')));
    for (const ReportTableLine& line : ReportTableLines(results_)) {
        const int row = TableSummary->rowCount();
        TableSummary->insertRow(row);
        const QString cells[4] = {line.figure, line.first, line.second, line.unit};
        for (int c = 0; c < 4; ++c) TableSummary->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    TableSummary->resizeColumnsToContents();
    for (const NamedPicture& p : ReportPictures(results_)) {
        auto* label = new QLabel;
        QImage image = QImage::fromData(p.png, "PNG");
        image.setDevicePixelRatio(ReportPlotScale);  // drawn at twice its size on screen
        label->setPixmap(QPixmap::fromImage(image));
        TabPlots->addTab(label, p.caption);
    }
    BtnSave->setEnabled(true);
}

void LoopbackReportWindow::SaveResults() {
    const std::optional<QString> folder = engine_.Dialogs().ChooseFolder(
        QStringLiteral("Save Loopback Report"), engine_.folders.outputFolder);
    if (!folder) return;
    const QString target =
        QDir(*folder).filePath(QStringLiteral("loopback-report-") + TimeStampText());
    QString error;
    if (!WriteReportFolder(target, results_, &error)) engine_.Dialogs().ShowMessage(error);
}

void LoopbackReportWindow::closeEvent(QCloseEvent* event) {
    // A running report is stopped; its end puts the main window back.
    if (Running()) cancel_.store(true);
    event->accept();
}

}  // namespace tonalyx::ui
