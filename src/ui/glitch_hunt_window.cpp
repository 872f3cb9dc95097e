// The glitch hunt window.
#include "ui/glitch_hunt_window.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "files/output_file.h"
#include "measurements/glitch/glitch_settings.h"
#include "measurements/glitch_results.h"
#include "ui/desktop_seam.h"
#include "ui/main_window.h"
#include "ui/worker_mailbox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace tonalyx::audio;
using namespace tonalyx::files;
using namespace tonalyx::measurements;

namespace tonalyx::ui {

namespace {

constexpr int StripWidth = 900, StripHeight = 160;
// Serves both as the level shown for silence and as the bottom edge of the strip. It is negative,
// so a level divided by it runs from 0 at the top to 1 at the bottom.
constexpr double StripFloorDbfs = -140.0;
constexpr int StripEveryBlocks = 10;  // the strip goes to the window every 0.5 s of sound

// A peak of 1.0 gives 0 dBFS and 0.5 about -6. Zero has no logarithm and gets the floor; a tiny
// positive peak can still come out below the floor, which is why StripImage clamps.
double Dbfs(float peak) { return peak > 0.0f ? 20.0 * std::log10(peak) : StripFloorDbfs; }

}  // namespace

// Builds the widgets and connects them. A run then goes from StartRun to a worker thread, whose
// reports come back through the mailbox to ShowProgress, AddEvent and lastly Finished, which
// restores the buttons and the main window's devices. Stopping is just a request through stop_.
GlitchHuntWindow::GlitchHuntWindow(Engine& engine, MainWindow* main)
    : QWidget(main, Qt::Window), engine_(engine), main_(main), mailbox_(new WorkerMailbox(this)) {
    setObjectName(QStringLiteral("FormGlitchHunt"));
    setWindowTitle(QStringLiteral("Glitch Hunt"));
    auto* grid = new QGridLayout;
    CmbBoxOutput = new QComboBox(this);
    CmbBoxInput = new QComboBox(this);
    CmbBoxFrequency = new QComboBox(this);
    // The frequency travels as the item's data, so StartRun reads the number itself and never
    // parses the caption.
    for (const double hz : measurements::OfferedToneHz)
        CmbBoxFrequency->addItem(QStringLiteral("%1 Hz").arg(hz), hz);
    LabEditLevel = new QLineEdit(QStringLiteral("-6"), this);
    LabEditMinutes = new QLineEdit(this);
    LabEditMinutes->setPlaceholderText(QStringLiteral("until Stop"));
    BtnStart = new QPushButton(QStringLiteral("Start"), this);
    BtnStop = new QPushButton(QStringLiteral("Stop"), this);
    BtnStop->setEnabled(false);
    BtnSave = new QPushButton(QStringLiteral("Save..."), this);
    BtnSave->setEnabled(false);
    // Labels and fields are paired by position: a new row needs an entry at the same place in both
    // arrays and a higher row count in the loop.
    const QString labels[] = {QStringLiteral("Playback device"), QStringLiteral("Recording device"),
                              QStringLiteral("Frequency"), QStringLiteral("Level [dBFS]"),
                              QStringLiteral("Duration [min]")};
    QWidget* fields[] = {CmbBoxOutput, CmbBoxInput, CmbBoxFrequency, LabEditLevel, LabEditMinutes};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(labels[row], this), row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    grid->addWidget(BtnStart, 0, 2);
    grid->addWidget(BtnStop, 1, 2);
    grid->addWidget(BtnSave, 2, 2);
    LabStatus = new QLabel(this);
    LabStatus->setWordWrap(true);
    LabTone = new QLabel(this);
    ImageStrip = new QLabel(this);
    ImageStrip->setMinimumSize(StripWidth, StripHeight);
    // The column count, the header texts and the cells built in AddEvent must keep the same number
    // and order.
    TableEvents = new QTableWidget(0, 8, this);
    TableEvents->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("time [s]"), QStringLiteral("wall clock"),
         QStringLiteral("kind"), QStringLiteral("channel"), QStringLiteral("size"),
         QStringLiteral("audio system"), QStringLiteral("snippet")});
    TableEvents->horizontalHeader()->setStretchLastSection(true);
    TableEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(LabStatus);
    layout->addWidget(LabTone);
    layout->addWidget(ImageStrip);
    layout->addWidget(TableEvents, 1);
    resize(960, 640);
    connect(BtnStart, &QPushButton::clicked, this, &GlitchHuntWindow::StartRun);
    connect(BtnStop, &QPushButton::clicked, this, &GlitchHuntWindow::StopHunt);
    connect(BtnSave, &QPushButton::clicked, this, &GlitchHuntWindow::SaveResults);
    connect(TableEvents, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { OpenEventSnippet(row); });
    ListDevices();
    DrawStrip();
}

// The flag goes up before the join; otherwise the join would wait for the run's own end, which may
// never come when no duration was given. The join is required because the worker uses members of
// this window, and because destroying a joinable std::thread ends the program.
GlitchHuntWindow::~GlitchHuntWindow() {
    stop_.store(true);
    if (worker_.joinable()) worker_.join();
}

// Items are added in device order, so an item's position is its device number, and StartRun passes
// currentIndex on as such. Sorting or filtering the lists would select wrong devices.
void GlitchHuntWindow::ListDevices() {
    WaveDeviceLayer& layer = WaveDevices(engine_);
    CmbBoxOutput->clear();
    CmbBoxInput->clear();
    for (int d = 0; d < layer.OutputDeviceCount(); ++d)
        CmbBoxOutput->addItem(layer.OutputDeviceCaps(d).name);
    for (int d = 0; d < layer.InputDeviceCount(); ++d)
        CmbBoxInput->addItem(layer.InputDeviceCaps(d).name);
    // Starts from the main window's choice, for recording that of input 2. A number out of range,
    // such as -1 for none chosen, leaves the list's own selection.
    if (engine_.devices.outputDevice >= 0 && engine_.devices.outputDevice < CmbBoxOutput->count())
        CmbBoxOutput->setCurrentIndex(engine_.devices.outputDevice);
    if (engine_.devices.inputDevice2 >= 0 && engine_.devices.inputDevice2 < CmbBoxInput->count())
        CmbBoxInput->setCurrentIndex(engine_.devices.inputDevice2);
}

// Checks the entries, hands the devices over and starts the worker. Each check that can refuse the
// run comes before PauseMainWindow, so a refusal leaves devices, old events and buttons as they
// were.
void GlitchHuntWindow::StartRun() {
    if (Running()) return;
    GlitchRunSettings settings;
    settings.numbers = NumberFormatOf(engine_);
    const TypedNumber level =
        ReadTypedNumber(LabEditLevel->text(), engine_.folders.decimalSeparator);
    if (!level.value) {
        LabStatus->setText(level.problem);
        return;
    }
    settings.levelDbfs = *level.value;
    // An empty box leaves settings.seconds at its default. A typed 5 becomes 300 seconds; the
    // value's presence is tested before it is compared, since an empty optional must not be read.
    if (!LabEditMinutes->text().trimmed().isEmpty()) {
        const TypedNumber minutes =
            ReadTypedNumber(LabEditMinutes->text(), engine_.folders.decimalSeparator);
        if (!minutes.value || *minutes.value <= 0.0) {
            LabStatus->setText(minutes.value ? QStringLiteral("The duration must be more than 0 "
                                                              "minutes, or empty: until Stop.")
                                             : minutes.problem);
            return;
        }
        settings.seconds = *minutes.value * 60.0;
    }
    settings.toneHz = CmbBoxFrequency->currentData().toDouble();
    // The rate the window's devices run at (44100 before it has one).
    if (const uint32_t rate = engine_.format.sampleRate; rate != 0)
        settings.rate = static_cast<int>(rate);
    // An empty list gives -1 here; GlitchRunProblem sees the settings before any device is closed
    // or opened.
    settings.outputDevice = CmbBoxOutput->currentIndex();
    settings.inputDevice = CmbBoxInput->currentIndex();
    if (const QString problem = GlitchRunProblem(WaveDevices(engine_), settings);
        !problem.isEmpty()) {
        LabStatus->setText(problem);
        return;
    }
    if (engine_.recorder.recording) {
        engine_.Dialogs().ShowMessage(
            QStringLiteral("Stop the recording first: the glitch hunt pauses the inputs."));
        return;
    }
    settings.snippetFolder = QDir(engine_.folders.outputFolder)
                                 .filePath(QStringLiteral("glitch-hunt-") + TimeStampText());

    // From here on the run goes ahead, and Finished undoes this call. The main window's devices
    // must be closed before the worker starts to use them.
    PauseMainWindow();
    // What the last run left is cleared before DrawStrip, so the strip shows a bare grid. events_
    // and the table rows are emptied together because they are matched by index.
    events_.clear();
    strip_.clear();
    stripOffset_ = 0;
    runFrames_ = 0;
    TableEvents->setRowCount(0);
    DrawStrip();
    BtnStart->setEnabled(false);
    BtnStop->setEnabled(true);
    BtnSave->setEnabled(false);
    LabStatus->setText(QStringLiteral("Hunting..."));
    // A previous Stop leaves the flag set, so it must be cleared before the thread starts or the
    // new hunt would see a stop request at once.
    stop_.store(false);

    // What the worker reports reaches the window through its mailbox; the
    // destructor joins the worker before the mailbox (a child) goes.
    WorkerMailbox* mailbox = mailbox_;
    GlitchRunHooks hooks;
    hooks.wait = waitForTests_;
    // The worker reads the window's own flag through this pointer, so the window must outlive the
    // worker.
    hooks.stop = &stop_;
    // The hooks are called during the hunt on the worker, so they touch no widget: each copies its
    // record into a closure and posts it.
    hooks.progress = [this, mailbox](const GlitchRunProgress& p) {
        mailbox->Post([this, p] { ShowProgress(p); });
    };
    hooks.event = [this, mailbox](const GlitchRecord& r) {
        mailbox->Post([this, r] { AddEvent(r); });
    };
    // The counter is shared because the hooks are copied into the thread; every copy then counts
    // on the same number.
    auto blocks = std::make_shared<int>(0);
    hooks.strip = [this, mailbox, blocks](const measurements::ResidualStrip& strip,
                                          int64_t offset) {
        // Blocks 1 to 9 return here and the 10th is posted, so a run that ends after block 25 last
        // showed the strip as it was at block 20.
        if (++*blocks % StripEveryBlocks != 0) return;
        // The points are copied out while the hook runs, so the posted closure holds no reference
        // to the strip the hunt works on.
        std::vector<float> points(static_cast<size_t>(strip.Size()));
        for (int i = 0; i < strip.Size(); ++i) points[static_cast<size_t>(i)] = strip.Peak(i);
        const int64_t perPoint = strip.FramesPerPoint();
        // Points, spacing and offset arrive in one message, so StripImage never pairs the points
        // of one report with the offset of another.
        mailbox->Post([this, points = std::move(points), perPoint, offset] {
            strip_ = points;
            stripFramesPerPoint_ = perPoint;
            stripOffset_ = offset;
            DrawStrip();
        });
    };
    // A worker of its own rather than the main window's measurement driver:
    // a hunt runs for hours with a look at its buffers every 5 ms, which the
    // UI thread's beats (late while it draws or a dialog is open) could not
    // give; the worker feeds the hunt through a driver of its own. The layer
    // is the engine's choice, read here on the UI thread; the worker touches
    // nothing else of the engine.
    WaveDeviceLayer* layer = &WaveDevices(engine_);
    // Opened before the thread exists, so that even the first report finds the mailbox open;
    // Finished closes it again.
    mailbox_->Open();
    // Settings and hooks are captured by value because StartRun returns, and its locals go, while
    // the hunt is still running.
    worker_ = std::thread([this, mailbox, layer, settings, hooks] {
        GlitchRunResults results = RunGlitchHunt(*layer, settings, hooks);
        // Posting the results is the worker's last act, so they follow its other reports into the
        // mailbox and Finished has hardly anything to wait for when it joins.
        mailbox->Post([this, results] { Finished(results); });
    });
}

// Returns at once. The buttons and the devices change only when the worker has come back and
// Finished runs.
void GlitchHuntWindow::StopHunt() {
    if (Running()) stop_.store(true);
}

void GlitchHuntWindow::PauseMainWindow() {
    // As for the loopback report: the live panels pause and the playback
    // device is handed to the hunt; all of it comes back when it ends.
    if (main_ && main_->RefreshTimer) main_->RefreshTimer->stop();
    // The open state is noted before the close, as ResumeMainWindow has nothing else to tell it
    // which devices to reopen.
    reopenPlayback_ = engine_.devices.outputOpen;
    if (engine_.devices.outputOpen) CloseOutput(engine_);
    // The inputs are numbered 1 and 2, as in the engine's arrays.
    for (int n = 1; n <= 2; ++n) {
        reopenInput_[n] = engine_.devices.inputOpen[n];
        if (engine_.devices.inputOpen[n]) CloseInput(engine_, n);
    }
}

// Reopens the devices chosen in the main window, not those picked for the hunt. Each flag is
// cleared after use, so another call without a pause before it reopens nothing.
void GlitchHuntWindow::ResumeMainWindow() {
    if (main_ && main_->RefreshTimer) main_->RefreshTimer->start();
    if (reopenPlayback_) OpenOutput(engine_, engine_.devices.outputDevice);
    reopenPlayback_ = false;
    for (int n = 1; n <= 2; ++n) {
        if (reopenInput_[n])
            OpenInput(engine_, n,
                      n == 1 ? engine_.devices.inputDevice1 : engine_.devices.inputDevice2);
        reopenInput_[n] = false;
    }
}

void GlitchHuntWindow::ShowProgress(const GlitchRunProgress& p) {
    // Kept for StripImage, which stretches its time axis to this length at the next drawing; the
    // strip is not redrawn here.
    runFrames_ = p.frames;
    QString text = QStringLiteral("%1 s, %2 event(s)")
                       .arg(FixedText(p.seconds, 1, engine_.folders.decimalSeparator))
                       .arg(p.events);
    // A residual at or below this limit is left out of the status line.
    if (p.worstCleanResidualDbfs > -399.0)
        text += QStringLiteral(", worst residual %1 dBFS")
                    .arg(FixedText(p.worstCleanResidualDbfs, 1, engine_.folders.decimalSeparator));
    if (p.serverXruns) text += QStringLiteral(", %1 server xrun(s)").arg(p.serverXruns);
    if (p.waitingForDevice) text += QStringLiteral(", waiting for the device to come back");
    LabStatus->setText(text);
    QStringList tone;
    // Each channel is judged on its own: a frequency of 0 means no tone to show yet, so one side
    // can give its level while the other is still looking.
    for (int c = 0; c < 2; ++c)
        tone << (p.frequencyHz[c] > 0.0
                     ? QStringLiteral("%1: %2 dBFS at %3 Hz")
                           .arg(GlitchChannelName(c),
                                FixedText(p.levelDbfs[c], 2, engine_.folders.decimalSeparator),
                                FixedText(p.frequencyHz[c], 3, engine_.folders.decimalSeparator))
                     : QStringLiteral("%1: looking for the tone").arg(GlitchChannelName(c)));
    LabTone->setText(tone.join(QStringLiteral("    ")));
}

// The record and its table row are added together, so row n belongs to events_[n].
// OpenEventSnippet relies on this; sorting the table or removing a row would open the wrong
// snippet.
void GlitchHuntWindow::AddEvent(const GlitchRecord& r) {
    events_.push_back(r);
    const int row = TableEvents->rowCount();
    TableEvents->insertRow(row);
    // Sizes counted in frames are shown whole and others with two decimals, so a size of 3 reads
    // as 3 in frames and as 3.00 in another unit.
    const QString cells[8] = {
        QString::number(r.number),
        FixedText(r.seconds, 4, engine_.folders.decimalSeparator),
        r.wallClock.toString(QStringLiteral("HH:mm:ss.zzz")),
        r.kind,
        GlitchChannelName(r.channel),
        QStringLiteral("%1 %2").arg(FixedText(r.size, r.unit == QStringLiteral("frames") ? 0 : 2,
                                              engine_.folders.decimalSeparator),
                                    r.unit),
        r.audioSystemXrun ? QStringLiteral("xrun counted") : QString(),
        QFileInfo(r.snippet).fileName()};
    // The table takes ownership of the items.
    for (int c = 0; c < 8; ++c) TableEvents->setItem(row, c, new QTableWidgetItem(cells[c]));
    // The new event gets its red line now instead of waiting for the next strip report.
    DrawStrip();
}

// Runs on the UI thread once the hunt has returned, whether it succeeded, failed or was stopped.
void GlitchHuntWindow::Finished(const GlitchRunResults& results) {
    // The thread must be joined before StartRun assigns a new one, since assigning over a joinable
    // std::thread ends the program. It also means the worker is gone before the main window
    // reopens its devices.
    if (worker_.joinable()) worker_.join();
    mailbox_->Close();
    results_ = results;
    // The final length replaces the last progress value: 12.5 s at 44100 Hz are 551250 frames.
    runFrames_ = std::llround(results.seconds * results.rate);
    ResumeMainWindow();
    DrawStrip();
    BtnStart->setEnabled(true);
    BtnStop->setEnabled(false);
    // A failed run shows its reason below and leaves nothing to save.
    BtnSave->setEnabled(results_.ok);
    LabStatus->setText(results_.ok ? GlitchSummary(results_).trimmed()
                                   : QStringLiteral("The glitch hunt failed: ") + results_.failure);
}

// Draws the whole strip afresh from strip_, events_ and runFrames_: grid first, then the level
// bars, then the events.
QImage GlitchHuntWindow::StripImage() const {
    QImage image(StripWidth, StripHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(220, 220, 220));
    // Seven grid lines, 20 dB apart. With 160 rows, 0 dB lies on row 0, -20 on row 22 and -120 on
    // row 136.
    for (int db = -120; db <= 0; db += 20) {
        const int y = static_cast<int>((db / StripFloorDbfs) * (StripHeight - 1));
        p.drawLine(0, y, StripWidth, y);
    }
    // Time runs over the width; the run so far fills it.
    const double framesShown = std::max<double>(
        1.0, static_cast<double>(stripOffset_) +
                 static_cast<double>(strip_.size()) * static_cast<double>(stripFramesPerPoint_));
    // The axis ends at the latest of strip end, reported length and last event, so no event falls
    // off the right edge. framesShown is at least 1, which keeps the division below from dividing
    // by zero before a run.
    double lastFrame = std::max(framesShown, static_cast<double>(runFrames_));
    for (const GlitchRecord& e : events_)
        lastFrame = std::max(lastFrame, static_cast<double>(e.frame));
    // The last frame lands on column 899; a frame halfway through the run lands on 449.
    auto x = [&](double frame) { return static_cast<int>(frame / lastFrame * (StripWidth - 1)); };
    // Clamping keeps peaks above full scale on the top row and very small ones on the bottom row.
    // A peak of 0.001 is about -60 dBFS and gives row 68.
    auto y = [&](float peak) {
        const double db = std::clamp(Dbfs(peak), StripFloorDbfs, 0.0);
        return static_cast<int>(db / StripFloorDbfs * (StripHeight - 1));
    };
    p.setPen(QColor(0, 0, 160));
    for (size_t i = 0; i < strip_.size(); ++i) {
        const double frame = static_cast<double>(stripOffset_) +
                             static_cast<double>(i) * static_cast<double>(stripFramesPerPoint_);
        const int left = x(frame);
        // A point fills the columns up to the one before the next point: starts at 10 and 14 fill
        // 10 to 13. In a long run several points share a column; max then keeps each one column
        // wide, and the tallest stays visible.
        const int right = std::max(left, x(frame + static_cast<double>(stripFramesPerPoint_)) - 1);
        // The bar reaches from its level down to the bottom. Silence starts on row 159 and so
        // still shows as a bar one row high.
        p.fillRect(left, y(strip_[i]), right - left + 1, StripHeight - y(strip_[i]),
                   QColor(0, 0, 160));
    }
    // Drawn last, so the bars cannot cover an event.
    p.setPen(QColor(220, 0, 0));
    for (const GlitchRecord& e : events_) p.drawLine(x(e.frame), 0, x(e.frame), StripHeight - 1);
    return image;
}

// Callers change the fields first and then call this. It makes a QPixmap, so it belongs on the UI
// thread, which is why the strip hook posts its call.
void GlitchHuntWindow::DrawStrip() { ImageStrip->setPixmap(QPixmap::fromImage(StripImage())); }

void GlitchHuntWindow::OpenEventSnippet(int row) {
    // The row comes from the table, so it is checked against events_ before it is used as an
    // index.
    if (row < 0 || row >= static_cast<int>(events_.size())) return;
    const GlitchRecord& e = events_[static_cast<size_t>(row)];
    // The snippet plays in the desktop's player; an event without one opens
    // the folder where the files are.
    const QString target = !e.snippet.isEmpty() ? e.snippet : results_.settings.snippetFolder;
    // An empty target is never passed to the desktop. fromLocalFile turns the path into a file
    // URL, which copes with blanks and special characters.
    if (target.isEmpty() || !engine_.Desktop().OpenUrl(QUrl::fromLocalFile(target)))
        LabStatus->setText(QStringLiteral("Nothing could open %1.").arg(target));
}

// Saves results_, which Finished sets; StartRun disables the button, so it cannot be clicked
// during a hunt. A cancelled dialog gives no path and nothing is written.
void GlitchHuntWindow::SaveResults() {
    QString filter;
    const std::optional<QString> path = engine_.Dialogs().SaveFileName(
        QStringLiteral("Save Glitch Hunt"), QStringLiteral("glitch.json"),
        {QStringLiteral("JSON (*.json)"), QStringLiteral("CSV (*.csv)")}, &filter);
    if (!path) return;
    // Either the chosen filter or the ending, in upper or lower case, is enough for CSV: run.CSV
    // under the JSON filter is written as CSV. Everything else becomes JSON.
    const bool csv = filter.startsWith(QStringLiteral("CSV")) ||
                     path->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    const QByteArray bytes =
        csv ? GlitchCsv(results_).toUtf8() : QJsonDocument(GlitchJson(results_)).toJson();
    QString error;
    if (!WriteOutputFile(*path, bytes, &error)) engine_.Dialogs().ShowMessage(error);
}

// Does not wait for the worker. By default a closed widget is only hidden, so the mailbox still
// delivers the results and Finished can run.
void GlitchHuntWindow::closeEvent(QCloseEvent* event) {
    // A running hunt is stopped; its end puts the main window back.
    if (Running()) stop_.store(true);
    event->accept();
}

}  // namespace tonalyx::ui
