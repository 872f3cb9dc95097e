// `tonalyx sweep --virtual-audio` against the sweep window: the command runs
// through the virtual loopback in real time (140 s), the window on the same
// unity path with a hand-driven clock. Both tables must have the same lines,
// headers and frequencies; the levels agree to the last unit the phase allows.
// The tone's phase at each frequency change depends on when the sweep timer
// fires against the block clock, and the single-float level sum of a block
// moves by up to one unit with that phase, so two runs on different clocks
// can differ by one unit (and the dB text by its last digit) at a point.
#include "cli_run.h"
#include "core/state.h"
#include "measurements/measurement_harness.h"
#include "ui/sine_sweep_window.h"
#include "ui/test_menu.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

QList<QByteArray> FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

class CliSweepTest : public VirtualEngineTest {};

TEST_F(CliSweepTest, TableEqualsTheOneTheSweepWindowSaves) {
    // The window: Start, a full sweep, File > Save As Text File.
    OpenLoop();
    MenuSineSweep();
    Run(1000);
    TheSweepWindow->StartOrStop();
    Run(141000);
    ASSERT_EQ(SweepCount, 280);
    const QString windowTable = TempPath("window.csv");
    dialogs.savePaths.push_back(windowTable);
    TheSweepWindow->SaveTable();
    TheSweepWindow->hide();

    const QString commandTable = TempPath("command.csv");
    const CliRun run = RunTonalyx({"sweep", "--virtual-audio", "--output", "0", "--input",
                                   "virtual loopback recording 1", "--out", commandTable},
                                  200000);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.startsWith("sweep: 20 Hz to 20000 Hz: min ")) << run.err.constData();

    const QList<QByteArray> window = FileLines(windowTable);
    const QList<QByteArray> command = FileLines(commandTable);
    ASSERT_EQ(window.size(), 282);  // 281 lines ended by CR LF
    ASSERT_EQ(command.size(), window.size());
    for (qsizetype i = 0; i < 2; ++i) EXPECT_EQ(command[i], window[i]) << "header line " << i + 1;
    int differing = 0;
    for (qsizetype i = 2; i + 1 < window.size(); ++i) {
        const QList<QByteArray> got = command[i].trimmed().split(',');
        const QList<QByteArray> want = window[i].trimmed().split(',');
        ASSERT_EQ(got.size(), 5) << "line " << i + 1 << ": " << command[i].constData();
        ASSERT_EQ(want.size(), 5) << "line " << i + 1 << ": " << window[i].constData();
        EXPECT_EQ(got[0], want[0]) << "line " << i + 1;
        // Same number text for both channels: whole units, then two decimals.
        for (const int units : {1, 3}) {
            EXPECT_FALSE(got[units].contains('.')) << "line " << i + 1;
            EXPECT_EQ(got[units + 1].indexOf('.'), got[units + 1].size() - 3) << "line " << i + 1;
            EXPECT_LE(std::abs(got[units].toLongLong() - want[units].toLongLong()), 1)
                << "line " << i + 1;
            EXPECT_LE(std::abs(got[units + 1].toDouble() - want[units + 1].toDouble()), 0.01 + 1e-9)
                << "line " << i + 1;
        }
        if (command[i] != window[i]) ++differing;
    }
    EXPECT_TRUE(command.last().isEmpty());
    std::cout << differing << " of " << window.size() - 3 << " point lines differ by one unit\n";
    // A one-unit difference is rare; many would mean the runs measured
    // different things.
    EXPECT_LE(differing, 10);
}

}  // namespace

namespace {

// The sweep's plan from the options, as the window's settings give it: from
// 1 kHz to 2 kHz at 3 points per octave and -20 dBFS (4 points, 2 s).
TEST(CliSweepPlan, OptionsSetStartStopPointsAndLevel) {
    QTemporaryDir dir;
    const QString table = dir.filePath("plan.csv");
    const CliRun run = RunTonalyx({"sweep", "--virtual-audio", "--output", "0", "--input", "0",
                                   "--start", "1000", "--stop", "2000", "--points-per-octave",
                                   "3", "--level", "-20", "--out", table},
                                  60000);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QList<QByteArray> lines = FileLines(table);
    ASSERT_EQ(lines.size(), 6);  // 2 headings, points 1..3, the empty end
    const double expected[] = {1259.92, 1587.40, 2000.0};
    for (int i = 0; i < 3; ++i) {
        const QList<QByteArray> fields = lines[2 + i].trimmed().split(',');
        ASSERT_EQ(fields.size(), 5) << lines[2 + i].constData();
        EXPECT_NEAR(fields[0].toDouble(), expected[i], 0.01);
        EXPECT_NEAR(fields[2].toDouble(), -20.0, 0.05);
        EXPECT_NEAR(fields[4].toDouble(), -20.0, 0.05);
    }
    for (const QStringList& bad : {QStringList{"--stop", "500"}, QStringList{"--level", "3"},
                                   QStringList{"--points-per-octave", "2.5"}}) {
        const CliRun refused = RunTonalyx(QStringList{"sweep", "--virtual-audio", "--output", "0",
                                                      "--input", "0", "--start", "1000"} +
                                              bad,
                                          20000);
        EXPECT_EQ(refused.status, 2) << bad.join(' ').toStdString();
    }
}

}  // namespace
