// `tonalyx sweep --virtual-audio` against the sweep window. Both run on the
// virtual loopback's clock, the command by itself and the window driven by
// the harness's timers, so every sweep step meets the captured blocks at the
// same phase and the two tables must be the same to the byte.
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
    MenuSineSweep(*testWindows);
    Run(1000);
    testWindows->Sweep().StartOrStop();
    Run(141000);
    ASSERT_EQ(CurrentEngine().measurements.sweepCount, 280);
    const QString windowTable = TempPath("window.csv");
    dialogs.savePaths.push_back(windowTable);
    testWindows->Sweep().SaveTable();
    testWindows->Sweep().hide();

    const QString commandTable = TempPath("command.csv");
    const CliRun run = RunTonalyx({"sweep", "--virtual-audio", "--output", "0", "--input",
                                   "virtual loopback recording 1", "--out", commandTable},
                                  60000);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.startsWith("sweep: 20 Hz to 20000 Hz: min ")) << run.err.constData();

    const QList<QByteArray> window = FileLines(windowTable);
    const QList<QByteArray> command = FileLines(commandTable);
    ASSERT_EQ(window.size(), 282);  // 281 lines ended by CR LF
    ASSERT_EQ(command.size(), window.size());
    for (qsizetype i = 0; i < window.size(); ++i)
        EXPECT_EQ(command[i], window[i]) << "line " << i + 1;
}

}  // namespace

namespace {

// The sweep's plan from the options, as the window's settings give it: from
// 1 kHz to 2 kHz at 3 points per octave and -20 dBFS (4 points, 2 s).
TEST(CliSweepPlan, OptionsSetStartStopPointsAndLevel) {
    QTemporaryDir dir;
    const QString table = dir.filePath("plan.csv");
    const CliRun run =
        RunTonalyx({"sweep", "--virtual-audio", "--output", "0", "--input", "0", "--start", "1000",
                    "--stop", "2000", "--points-per-octave", "3", "--level", "-20", "--out", table},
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
