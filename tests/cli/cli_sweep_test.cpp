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
#include "measurements/sine_sweep_window.h"
#include "measurements/test_menu.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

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
    FormSineTest->BtnStartClick();
    Run(141000);
    ASSERT_EQ(SweepCount, 280);
    const QString windowTable = TempPath("window.csv");
    dialogs.savePaths.push_back(windowTable);
    FormSineTest->menuSaveClick();
    FormSineTest->hide();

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
        ASSERT_EQ(got.size(), 3) << "line " << i + 1 << ": " << command[i].constData();
        ASSERT_EQ(want.size(), 3) << "line " << i + 1 << ": " << window[i].constData();
        EXPECT_EQ(got[0], want[0]) << "line " << i + 1;
        // Same number text: whole units, then one decimal.
        EXPECT_FALSE(got[1].contains('.')) << "line " << i + 1;
        EXPECT_EQ(got[2].indexOf('.'), got[2].size() - 2) << "line " << i + 1;
        EXPECT_LE(std::abs(got[1].toLongLong() - want[1].toLongLong()), 1) << "line " << i + 1;
        EXPECT_LE(std::abs(got[2].toDouble() - want[2].toDouble()), 0.1 + 1e-9)
            << "line " << i + 1;
        if (command[i] != window[i]) ++differing;
    }
    EXPECT_TRUE(command.last().isEmpty());
    std::cout << differing << " of " << window.size() - 3 << " point lines differ by one unit\n";
    // A one-unit difference is rare; many would mean the runs measured
    // different things.
    EXPECT_LE(differing, 10);
}

}  // namespace
