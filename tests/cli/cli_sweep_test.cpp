// `tonalyx sweep --virtual-audio` against the sweep window: the command runs
// through the virtual loopback in real time (140 s), the window on the same
// unity path with a hand-driven clock; both tables must agree line for line.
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
    for (qsizetype i = 0; i < window.size(); ++i)
        EXPECT_EQ(command[i], window[i]) << "line " << i + 1;
}

}  // namespace
