// The command line on a PulseAudio daemon of the test's own, which the tests
// kill, unload devices of and load odd devices into: a report whose audio
// server dies or whose recording device goes away ends within seconds with
// exit status 1 and the reason in all three report files; a device name with
// control characters is shown escaped on a terminal.
#include "support/private_pulse.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

namespace {

const QString Program = QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx");

class CliPrivateDaemon : public ::testing::Test {
  protected:
    void SetUp() override {
        daemon_ = std::make_unique<PrivatePulseDaemon>();
        ASSERT_TRUE(daemon_->Start());
    }
    void TearDown() override { daemon_.reset(); }

    // Starts `tonalyx report` from the loop's sink to mic1 into the folder;
    // returns once the server lists the run's playback and recording streams
    // (at most `limitMs` after the start).
    void StartReport(QProcess& process, const QString& folder, int limitMs) {
        const int playing = ServerStreams("sink-inputs");
        const int recording = ServerStreams("source-outputs");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(Program, {"report", "--output", "loop", "--input", "mic1", "--out", folder});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_TRUE(WaitUntil(
            [&] {
                return ServerStreams("sink-inputs") > playing &&
                       ServerStreams("source-outputs") > recording;
            },
            std::chrono::milliseconds(limitMs), std::chrono::milliseconds(50)));
        ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().constData();
    }

    // How many streams of `kind` ("sink-inputs", "source-outputs") the
    // server has.
    static int ServerStreams(const char* kind) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {"list", "short", QLatin1String(kind)});
        if (!pactl.waitForFinished(10000)) return -1;
        return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
    }

    // The run ends within `limitMs` of now with status 1; the reason it
    // printed is in report.json, report.csv and report.html.
    void ExpectFailedWithinAndWritten(QProcess& process, const QString& folder, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(process.waitForFinished(60000)) << "the report still runs after 60 s";
        EXPECT_LT(clock.elapsed(), limitMs);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        auto read = [&](const char* name) {
            QFile file(QDir(folder).filePath(QLatin1String(name)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString failure =
            QJsonDocument::fromJson(read("report.json").toUtf8()).object()["failure"].toString();
        ASSERT_FALSE(failure.isEmpty()) << err.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("device"))) << failure.toStdString();
        EXPECT_TRUE(err.contains(failure)) << err.toStdString();
        EXPECT_TRUE(read("report.csv").contains(failure));
        EXPECT_TRUE(read("report.html").contains(QStringLiteral("The report failed: ")));
        std::cout << "report failed in " << clock.elapsed() << " ms: " << failure.toStdString()
                  << "\n";
    }

    std::unique_ptr<PrivatePulseDaemon> daemon_;
};

TEST_F(CliPrivateDaemon, ServerKilledDuringAReportEndsItWithTheReason) {
    QTemporaryDir dir;
    QProcess report;
    StartReport(report, dir.path(), 4000);
    daemon_->Kill();
    ExpectFailedWithinAndWritten(report, dir.path(), 10000);
}

TEST_F(CliPrivateDaemon, RecordingDeviceUnloadedDuringAReportEndsItWithTheReason) {
    QTemporaryDir dir;
    QProcess report;
    StartReport(report, dir.path(), 4000);
    // The module that makes the source mic1.
    QProcess list;
    list.start(QStringLiteral("pactl"), {"list", "short", "modules"});
    ASSERT_TRUE(list.waitForFinished());
    QString module;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n'))
        if (line.contains(QStringLiteral("source_name=mic1 "))) module = line.section('\t', 0, 0);
    ASSERT_FALSE(module.isEmpty());
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {"unload-module", module}), 0);
    ExpectFailedWithinAndWritten(report, dir.path(), 10000);
}

// A device whose name holds an escape sequence (one that would clear the
// screen) is listed with the sequence shown, not obeyed, on a terminal.
TEST_F(CliPrivateDaemon, AControlCharacterInADeviceNameIsShownEscaped) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"),
                                {"load-module", "module-null-sink", "sink_name=odd",
                                 "sink_properties=device.description=\x1b[2Jodd"}),
              0);
    // `script` gives the program a terminal for its standard output.
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    terminal.setProcessEnvironment(environment);
    terminal.start(QStringLiteral("script"),
                   {"-qfec", Program + QStringLiteral(" devices"), "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(30000));
    const QByteArray shown = terminal.readAllStandardOutput();
    EXPECT_EQ(terminal.exitCode(), 0) << shown.constData();
    EXPECT_TRUE(shown.contains("\\x1B[2Jodd")) << shown.constData();
    EXPECT_FALSE(shown.contains('\x1b')) << shown.constData();

    // In a file the name stays as the device gives it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("devices.txt"));
    ASSERT_EQ(QProcess::execute(Program, {"devices", "--out", file}), 0);
    QFile listed(file);
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(listed.readAll().contains("\x1b[2Jodd"));
}

}  // namespace
