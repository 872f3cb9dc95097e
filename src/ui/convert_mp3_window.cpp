// The "Convert to MP3" window. UI thread.
#include "convert_mp3_window.h"

#include "core/dialogs.h"
#include "core/engine.h"
#include "files/mp3_command.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace tonalyx::files;

namespace tonalyx::ui {

namespace {

constexpr int WatchIntervalMs = 100;           // busy-cursor watch period
constexpr int MaxErrorLines = 20;              // lines of the encoder's own error text shown
constexpr int MaxErrorLineChars = 200;         // characters of each such line
constexpr qint64 ErrorTailBytes = 64 * 1024;   // of the error channel read for them
constexpr int ProgressCheckMs = 1000;          // how often a hung encoder is looked for
constexpr char Mp3PathProperty[] = "mp3Path";  // the file an encoder process writes

// The last lines of what the encoder wrote to its error channel, each cut to
// a length a message box can show, with the carriage-return line breaks of
// the message boxes. However much the encoder wrote, only its tail is looked
// at.
QString EncoderErrorText(const QString& errorFile) {
    QFile file(errorFile);
    QByteArray all;
    if (file.open(QIODevice::ReadOnly)) {
        file.seek(std::max<qint64>(0, file.size() - ErrorTailBytes));
        all = file.readAll();
    }
    QStringList lines;
    qsizetype end = all.size();  // the line being looked at ends here
    while (end > 0 && lines.size() < MaxErrorLines) {
        const qsizetype newline = all.lastIndexOf('\n', end - 1);
        const qsizetype ret = all.lastIndexOf('\r', end - 1);
        const qsizetype start = std::max(newline, ret) + 1;
        const QString line = QString::fromLocal8Bit(
            all.mid(start, std::min<qsizetype>(end - start, MaxErrorLineChars + 1)));
        if (!line.trimmed().isEmpty())
            lines.prepend(line.size() > MaxErrorLineChars ? line.left(MaxErrorLineChars) + "..."
                                                          : line);
        end = start - 1;
    }
    return lines.join(QLatin1Char('\r'));
}

// The finished line: "record001.mp3 written, 107 kB" (1 kB = 1000 bytes).
QString WrittenText(const QString& path) {
    const QFileInfo file(path);
    const auto kilobytes = static_cast<qint64>(std::nearbyint(file.size() / 1000.0));
    return file.fileName() + QStringLiteral(" written, ") + QString::number(kilobytes) +
           QStringLiteral(" kB");
}

// Size of a file, -1 when missing: the encoder's progress shows in its error
// channel and its MP3 file.
qint64 SizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

}  // namespace

Mp3ConversionWindow::Mp3ConversionWindow(Engine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("Convert to MP3"));
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(325, 166);
    setModal(true);

    LabMP3Settings = new QLabel(QStringLiteral("MP3 Settings"), this);
    LabMP3Settings->setGeometry(16, 8, 200, 16);
    LabBitRate = new QLabel(QStringLiteral("Bit rate, kbps"), this);
    LabBitRate->setGeometry(16, 32, 120, 16);
    CmbBoxBitRate = new QComboBox(this);
    CmbBoxBitRate->setEditable(true);
    for (uint16_t rate : Mp3BitRates) CmbBoxBitRate->addItem(QString::number(rate));
    CmbBoxBitRate->setGeometry(16, 50, 120, 24);
    LabMode = new QLabel(QStringLiteral("Channel mode"), this);
    LabMode->setGeometry(168, 32, 140, 16);
    CmbBoxMode = new QComboBox(this);
    CmbBoxMode->setEditable(true);
    CmbBoxMode->addItems(Mp3ModeNames());
    CmbBoxMode->setGeometry(168, 50, 140, 24);
    LabFileName = new QLabel(this);
    LabFileName->setGeometry(16, 88, 292, 16);
    LabResult = new QLabel(this);
    LabResult->setObjectName("LabResult");
    LabResult->setGeometry(16, 104, 292, 16);
    BtnConvert = new QPushButton(QStringLiteral("Convert"), this);
    BtnConvert->setGeometry(64, 124, 88, 28);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setGeometry(176, 124, 88, 28);
    EncoderWatchTimer = new QTimer(this);
    EncoderWatchTimer->setInterval(WatchIntervalMs);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(ProgressCheckMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { CheckEncoderProgress(); });

    connect(BtnConvert, &QPushButton::clicked, this, [this] { ConvertToMp3(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(EncoderWatchTimer, &QTimer::timeout, this, [this] { ShowEncoderBusy(); });
}

Mp3ConversionWindow::~Mp3ConversionWindow() {
    SetBusyCursor(false);
    // A started encoder runs on its own: one still running when the program
    // ends is left to finish its file. Its process object is let go, not
    // destroyed (that would kill it); its output goes to files, not to pipes
    // that would close under it.
    for (const Encoder& encoder : encoders_) {
        encoder.process->disconnect();
        encoder.process->setParent(nullptr);
    }
}

void Mp3ConversionWindow::SetHungEncoderTimeout(int ms) { hungEncoderMs_ = ms; }

// An encoder that has written nothing, neither MP3 data nor progress, for
// the hung-encoder time is no longer waited for.
void Mp3ConversionWindow::CheckEncoderProgress() {
    const QList<Encoder> running = encoders_;
    for (const Encoder& encoder : running) {
        const qint64 sizes = SizeOf(encoder.errorFile) + SizeOf(encoder.mp3File);
        Encoder& kept = encoders_[encoders_.indexOf(encoder)];
        if (sizes != kept.progressSizes) {
            kept.progressSizes = sizes;
            kept.sinceProgress.restart();
            continue;
        }
        if (kept.sinceProgress.elapsed() < hungEncoderMs_) continue;
        encoder.process->disconnect(this);
        EncoderEnded(encoder.process, false,
                     QStringLiteral("The MP3 encoder has made no progress for %1 minutes; "
                                    "the program no longer waits for it.")
                         .arg(hungEncoderMs_ / 60000.0, 0, 'g', 3));
    }
    if (encoders_.isEmpty()) progressTimer_->stop();
}

// Only the program's own showing and closing count: restoring and minimising
// the window (spontaneous events) keep the user's choices and the watch.
void Mp3ConversionWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void Mp3ConversionWindow::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) FormClose();
    QDialog::hideEvent(event);
}

void Mp3ConversionWindow::FormShow() {
    engine_.folders.mp3BitRate = DefaultMp3BitRate;
    engine_.folders.mp3Mode = QLatin1Char('s');
    LabResult->clear();
    EncoderWatchTimer->start();
    CmbBoxBitRate->setCurrentText(QString::number(engine_.folders.mp3BitRate));
    CmbBoxMode->setCurrentText(Mp3ModeName(engine_.folders.mp3Mode));
    if (!engine_.recorder.file.isEmpty()) {
        BtnConvert->setEnabled(true);
        engine_.folders.mp3FileName =
            ChangeFileExt(ExtractFileName(engine_.recorder.file), QStringLiteral(".mp3"));
        LabFileName->setText(ExtractFileName(engine_.recorder.file) + QStringLiteral(" to ") +
                             engine_.folders.mp3FileName);
    } else {
        LabFileName->clear();
        BtnConvert->setEnabled(false);
    }
}

void Mp3ConversionWindow::ConvertToMp3() {
    const QString rateText = CmbBoxBitRate->currentText();
    const std::optional<uint16_t> rate = Mp3BitRateFromText(rateText);
    if (!rate) {
        engine_.Dialogs().ShowMessage(NotAnIntegerMessage(rateText));
        return;
    }
    engine_.folders.mp3BitRate = *rate;
    engine_.folders.mp3Mode = Mp3ModeFromText(CmbBoxMode->currentText());
    engine_.folders.mp3FileName =
        ChangeFileExt(ExtractFileName(engine_.recorder.file), QStringLiteral(".mp3"));
    engine_.folders.mp3CommandLine = BuildMp3CommandLine(engine_);
    StartEncoder();
}

void Mp3ConversionWindow::StartEncoder() {
    const QString encoder = Mp3EncoderPath();
    if (encoder.isEmpty()) {
        engine_.Dialogs().ShowMessage(
            QStringLiteral("The MP3 encoder \"lame\" is missing: it is neither in\r%1\r"
                           "nor on the search path (PATH).")
                .arg(QCoreApplication::applicationDirPath()));
        LabResult->setText(QStringLiteral("The MP3 encoder is missing"));
        emit ConversionFinished(false);
        return;
    }

    // No shell: the encoder gets its arguments as a list, in the output folder.
    auto* process = new QProcess(this);
    process->setProgram(encoder);
    process->setArguments(Mp3EncoderArguments(engine_));
    process->setWorkingDirectory(engine_.folders.outputFolder);
    process->setProperty(Mp3PathProperty,
                         QDir(engine_.folders.outputFolder).filePath(engine_.folders.mp3FileName));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    // The error channel goes to a file: read at the end for the message, and
    // no pipe that the encoder could fill or lose when the program ends.
    QTemporaryFile errors(QDir::temp().filePath(QStringLiteral("tonalyx-encoder-XXXXXX.txt")));
    errors.setAutoRemove(false);
    errors.open();
    const QString errorFile = errors.fileName();
    errors.close();
    process->setStandardErrorFile(errorFile);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        EncoderEnded(process, false,
                     QStringLiteral("The MP3 encoder could not be started:\r%1\r%2")
                         .arg(process->program(), process->errorString()));
    });
    connect(process, &QProcess::finished, this,
            [this, process, errorFile](int exitCode, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && exitCode == 0) {
                    EncoderEnded(process, true, {});
                    return;
                }
                const QString how = status == QProcess::CrashExit
                                        ? QStringLiteral("was stopped")
                                        : QStringLiteral("ended with exit code %1").arg(exitCode);
                EncoderEnded(process, false,
                             QStringLiteral("The MP3 encoder %1; no MP3 file was made.\r%2")
                                 .arg(how, EncoderErrorText(errorFile)));
            });
    Encoder running;
    running.process = process;
    running.errorFile = errorFile;
    running.mp3File = QDir(engine_.folders.outputFolder).filePath(engine_.folders.mp3FileName);
    running.sinceProgress.start();
    encoders_.append(running);
    SetBusyCursor(true);
    LabResult->setText(engine_.folders.mp3FileName + QStringLiteral(" being written..."));
    process->start();
    progressTimer_->start();
}

void Mp3ConversionWindow::EncoderEnded(QProcess* process, bool ok, const QString& failure) {
    const auto found = std::find_if(encoders_.begin(), encoders_.end(),
                                    [process](const Encoder& e) { return e.process == process; });
    if (found == encoders_.end()) return;  // already reported
    QFile::remove(found->errorFile);
    encoders_.erase(found);
    process->deleteLater();
    if (encoders_.isEmpty()) SetBusyCursor(false);
    LabResult->setText(ok ? WrittenText(process->property(Mp3PathProperty).toString())
                          : failure.section(QLatin1Char('\r'), 0, 0));
    if (!ok) engine_.Dialogs().ShowMessage(failure);
    emit ConversionFinished(ok);
}

bool Mp3ConversionWindow::EncoderRunning() const { return !encoders_.isEmpty(); }

void Mp3ConversionWindow::ShowEncoderBusy() { SetBusyCursor(EncoderRunning()); }

void Mp3ConversionWindow::FormClose() {
    EncoderWatchTimer->stop();
    // The watch stops with the window; the normal cursor comes back with it.
    SetBusyCursor(false);
}

void Mp3ConversionWindow::SetBusyCursor(bool busy) {
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace tonalyx::ui
