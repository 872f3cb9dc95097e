// The glitch command as a script runs it, on the virtual devices in real
// time: its exit status for a clean run, a run with events, bad usage and a
// folder it cannot make; the files it leaves; Ctrl+C ends it keeping what it
// found.
#include "cli_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

QJsonObject ReadJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList Virtual(const QString& out, const QStringList& more) {
    return QStringList{"glitch", "--virtual-audio", "--output", "0", "--input", "0", "--out", out} +
           more;
}

TEST(CliGlitch, ExitStatusSaysCleanEventsBadUsageOrFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char* name;
        QStringList arguments;
        int status;
        const char* message;  // in stderr
    } const cases[] = {
        {"clean", Virtual(dir.filePath("clean"), {"--minutes", "0.03"}), 0, ""},
        {"events",
         Virtual(dir.filePath("events"),
                 {"--minutes", "0.03", "--path", "glitch=drop@0.5:2,click@1.2:-30"}),
         3, ""},
        {"no input", {"glitch", "--virtual-audio", "--output", "0"}, 2, "--input"},
        {"frequency", Virtual(dir.filePath("x"), {"--frequency", "abc"}), 2, "--frequency"},
        {"level", Virtual(dir.filePath("x"), {"--level", "3"}), 2, "--level"},
        {"path without virtual",
         {"glitch", "--output", "0", "--input", "0", "--path", "gain=-6"},
         2,
         "--path"},
        {"folder", Virtual(dir.filePath("a-file/sub"), {"--minutes", "0.03"}), 1, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunTonalyx(c.arguments, 30000);
        EXPECT_EQ(run.status, c.status) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
        if (c.status != 2) continue;
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();  // one line
    }
    const QJsonObject clean = ReadJson(dir.filePath("clean/glitch.json"));
    EXPECT_EQ(clean["schema_version"].toInt(), 1);
    EXPECT_TRUE(clean["ok"].toBool());
    EXPECT_TRUE(clean["events"].toArray().isEmpty());
    EXPECT_EQ(clean["run"].toObject()["recording"].toObject()["name"].toString(),
              "Virtual Loopback Recording 1");
    EXPECT_DOUBLE_EQ(clean["settings"].toObject()["frequency_hz"].toDouble(), 997.0);

    const QJsonObject events = ReadJson(dir.filePath("events/glitch.json"));
    const QJsonArray list = events["events"].toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["kind"].toString(), "drop");
    EXPECT_EQ(list[0]["frame"].toInt(), 22050);
    EXPECT_EQ(list[0]["size"].toInt(), 2);
    EXPECT_EQ(list[1]["kind"].toString(), "click");
    EXPECT_EQ(list[1]["frame"].toInt(), 52920);
    EXPECT_NEAR(list[1]["size"].toDouble(), -30.0, 0.05);
    for (const QJsonValue& e : list)
        EXPECT_TRUE(QFile::exists(dir.filePath("events/" + e["snippet"].toString())));
    QFile csv(dir.filePath("events/glitch.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("\r\n"), 3);
}

TEST(CliGlitch, ARefusedToneIsNamedWithADecimalPointUnderAnyLocale) {
    // The tone needs eight frames per period at 44100 Hz.
    QProcessEnvironment german;
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    QTemporaryDir dir;
    const CliRun run = RunTonalyx(Virtual(dir.path(), {"--frequency", "7000"}), 30000, german);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("must lie from 20 to 5512.5")) << run.err.constData();
}

TEST(CliGlitch, CtrlCEndsTheRunKeepingWhatItFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"),
                  Virtual(dir.path(), {"--path", "glitch=insert@0.8:3"}));  // no end of its own
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(2500);
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 3) << process.readAllStandardError().constData();
    EXPECT_TRUE(process.readAllStandardOutput().contains("1 insert"));
    const QJsonObject json = ReadJson(dir.filePath("glitch.json"));
    EXPECT_TRUE(json["summary"].toObject()["stopped"].toBool());
    EXPECT_GT(json["summary"].toObject()["seconds"].toDouble(), 1.5);
    const QJsonArray list = json["events"].toArray();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["kind"].toString(), "insert");
    EXPECT_EQ(list[0]["frame"].toInt(), 35280);
}

}  // namespace
