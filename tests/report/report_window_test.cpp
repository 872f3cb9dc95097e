// The Tests > "Loopback Report..." window on the virtual devices: the report
// runs on its worker while the window's event loop goes on, then the table,
// the plots and the health line show, and the report folder is saved through
// the dialog seam.
#include "audio/audio_backend.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/engine.h"
#include "ui/loopback_report_window.h"
#include "core/stream_format.h"
#include "support/test_engine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace tonalyx::audio;
using namespace tonalyx::ui;
using namespace tonalyx;

namespace {

// Between looks at the buffers the worker moves the virtual devices' clock
// by 50 ms.
void AdvanceVirtualClock() { VirtualLoopback().Advance(2205); }

class ReportWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        tonalyx::ClearEngine(TestEngine());
        UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
        VirtualLoopback().Restore();
        TestEngine().SetDialogs(&dialogs);
    }
    void TearDown() override {
        TestEngine().SetDialogs(nullptr);
        VirtualLoopback().Restore();
        UseVirtualAudio(TestEngine(), false);
    }
    TestDialogs dialogs;
};

}  // namespace

TEST_F(ReportWindow, RunsOnItsWorkerShowsTheFiguresAndSavesTheFolder) {
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    ASSERT_EQ(window.CmbBoxOutput->count(), 1);
    ASSERT_EQ(window.CmbBoxInput->count(), 2);
    window.StartRun();
    EXPECT_TRUE(window.Running());
    EXPECT_FALSE(window.BtnStart->isEnabled());
    // The window's thread stays free: events are handled while the report runs.
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    while (window.Running() && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ++turns;
    }
    ASSERT_FALSE(window.Running());
    EXPECT_GT(turns, 2);
    ASSERT_TRUE(window.Results().ok) << window.Results().failure.toStdString();
    EXPECT_EQ(window.ProgressReport->value(), 100);
    EXPECT_GT(window.TableSummary->rowCount(), 30);
    EXPECT_EQ(window.TabPlots->count(), 5);
    // The verdict first, then why: the unity path is bit-transparent.
    EXPECT_TRUE(window.LabStatus->text().startsWith(QStringLiteral("Pass. Bit-transparent")))
        << window.LabStatus->text().toStdString();
    EXPECT_TRUE(window.BtnSave->isEnabled());

    QTemporaryDir dir;
    dialogs.folders.push_back(dir.path());
    window.SaveResults();
    const QStringList made = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].startsWith(QStringLiteral("loopback-report-")));
    EXPECT_TRUE(QFile::exists(dir.filePath(made[0] + QStringLiteral("/report.html"))));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(' ').toStdString();
}

// The live panels pause: inputs 1 and 2 are closed for the run and opened
// again on their devices afterwards. A running recording keeps its inputs: the
// report is refused.
TEST_F(ReportWindow, ClosesTheInputsForTheRunAndReopensThem) {
    ListInputDevices(TestEngine());
    TestEngine().format.sampleRate = 44100;
    TestEngine().devices.inputDevice1 = 1;
    TestEngine().devices.inputDevice2 = 0;
    OpenInput(TestEngine(), 1, TestEngine().devices.inputDevice1);
    OpenInput(TestEngine(), 2, TestEngine().devices.inputDevice2);
    ASSERT_TRUE(TestEngine().devices.inputOpen[1] && TestEngine().devices.inputOpen[2])
        << TestEngine().devices.inputNames.join(',').toStdString() << " "
        << dialogs.messages.join(' ').toStdString();
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);

    TestEngine().recorder.recording = true;
    window.StartRun();
    EXPECT_FALSE(window.Running());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Stop the recording first")));
    EXPECT_TRUE(TestEngine().devices.inputOpen[1] && TestEngine().devices.inputOpen[2]);
    TestEngine().recorder.recording = false;

    window.StartRun();
    ASSERT_TRUE(window.Running());
    EXPECT_FALSE(TestEngine().devices.inputOpen[1]);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    QElapsedTimer clock;
    clock.start();
    while (window.Running() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window.Running());
    EXPECT_TRUE(window.Results().ok) << window.Results().failure.toStdString();
    EXPECT_TRUE(TestEngine().devices.inputOpen[1]);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(TestEngine().devices.sourceName[1], TestEngine().devices.inputNames[1]);
    EXPECT_EQ(TestEngine().devices.sourceName[2], TestEngine().devices.inputNames[0]);
    CloseInput(TestEngine(), 1);
    CloseInput(TestEngine(), 2);
}

TEST_F(ReportWindow, RefusesALevelThatIsNotANumberOrOutOfRange) {
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    for (const char* text : {"loud", "3", "-61"}) {
        window.LabEditLevel->setText(QString::fromLatin1(text));
        window.StartRun();
        EXPECT_FALSE(window.Running()) << text;
        EXPECT_FALSE(window.LabStatus->text().isEmpty()) << text;
    }
    // Said in the window's status line, not in a message box.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(window.LabStatus->text(),
              QStringLiteral("The level must lie between -60 and 0 dBFS."));
}

// The window opens on the devices and the rate the main window uses: its
// playback device, input 2's recording device, its sample rate where the
// report takes it.
TEST_F(ReportWindow, StartsWithTheMainWindowsDevicesAndRate) {
    TestEngine().devices.outputDevice = 0;
    TestEngine().devices.inputDevice2 = 1;
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    EXPECT_EQ(window.CmbBoxOutput->currentIndex(), 0);
    EXPECT_EQ(window.CmbBoxInput->currentIndex(), 1);
    EXPECT_EQ(window.CmbBoxRate->currentText(), QStringLiteral("44100 Hz"));
    TestEngine().devices.inputDevice2 = 0;
    const StreamFormat live = TestEngine().format;
    TestEngine().format = FormatAtRate(48000);
    window.ListDevices();
    EXPECT_EQ(window.CmbBoxInput->currentIndex(), 0);
    EXPECT_EQ(window.CmbBoxRate->currentText(), QStringLiteral("48000 Hz"));
    // One the report does not run at leaves the choice as it was.
    TestEngine().format = FormatAtRate(88200);
    window.ListDevices();
    EXPECT_EQ(window.CmbBoxRate->currentText(), QStringLiteral("48000 Hz"));
    TestEngine().format = live;
}

// The rate and format boxes reach the run: the virtual devices take only
// 44100 Hz 16-bit, so another choice fails in words, naming what was asked
// for, and there is nothing to save.
TEST_F(ReportWindow, RunsAtTheChosenRateAndFormat) {
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    EXPECT_EQ(window.CmbBoxRate->currentText(), QStringLiteral("44100 Hz"));
    EXPECT_EQ(window.CmbBoxFormat->currentText(), QStringLiteral("16-bit"));
    struct Choice {
        const char* rate;
        const char* format;
        const char* asked;
    };
    for (const Choice& c : {Choice{"48000 Hz", "16-bit", "48000 Hz s16"},
                            Choice{"44100 Hz", "32-bit float", "44100 Hz f32"},
                            Choice{"96000 Hz", "24-bit", "96000 Hz s24"}}) {
        window.CmbBoxRate->setCurrentText(QString::fromLatin1(c.rate));
        window.CmbBoxFormat->setCurrentText(QString::fromLatin1(c.format));
        window.StartRun();
        QElapsedTimer clock;
        clock.start();
        while (window.Running() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window.Running());
        EXPECT_FALSE(window.Results().ok);
        EXPECT_EQ(window.LabStatus->text(),
                  QStringLiteral("The report failed: The playback device could not be opened "
                                 "for %1: The audio device does not take it.")
                      .arg(QString::fromLatin1(c.asked)));
        EXPECT_FALSE(window.BtnSave->isEnabled()) << c.rate << " " << c.format;
        EXPECT_EQ(window.TableSummary->rowCount(), 0);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The recording device goes away in the middle of the run: the run ends
// within seconds, although the wait hook keeps the devices' clock going, and
// the window says why.
TEST_F(ReportWindow, ADeviceThatGoesAwayEndsTheRunAndTheWindowSaysWhy) {
    auto looks = std::make_shared<std::atomic<int>>(0);
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests([looks] {
        VirtualLoopback().Advance(2205);
        if (++*looks == 40) VirtualLoopback().SetDevicesPresent(0, true);  // after 2 s of sound
    });
    window.StartRun();
    ASSERT_TRUE(window.Running());
    QElapsedTimer clock;
    clock.start();
    while (window.Running() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window.Running());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(window.Results().ok);
    EXPECT_TRUE(window.LabStatus->text().startsWith(
        QStringLiteral("The report failed: The recording device delivered nothing for 3 s")))
        << window.LabStatus->text().toStdString();
    EXPECT_TRUE(window.BtnStart->isEnabled());
}

// A limits file: a bad one is said in the status line with its line before
// anything plays; a good one holds the figures, and a broken limit leads the
// status line.
TEST_F(ReportWindow, HoldsTheFiguresToALimitsFile) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const char* text) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    LoopbackReportWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    window.LabEditLimits->setText(
        write("bad.toml", "[[limit]]\nkey = \"thd_n\"\nmax = -90\nunit = \"%\"\n"));
    window.StartRun();
    EXPECT_FALSE(window.Running());
    EXPECT_EQ(window.LabStatus->text(), QStringLiteral("bad.toml:4: thd_n is in dB, not %"));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // The unity path plays at -1 dBFS: a minimum of -0.5 dBFS fails.
    window.LabEditLimits->setText(write("limits.toml", "[[limit]]\nkey = \"level\"\nmin = -0.5\n"));
    window.StartRun();
    ASSERT_TRUE(window.Running());
    QElapsedTimer clock;
    clock.start();
    while (window.Running() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window.Running());
    EXPECT_TRUE(window.Results().ok);
    EXPECT_EQ(window.Results().checks.limitsFailed.size(), 2u);
    EXPECT_TRUE(window.LabStatus->text().startsWith(
        QStringLiteral("Fail. Limit failed: level left is -1 dBFS, 0.5 dB under")))
        << window.LabStatus->text().toStdString();
}
