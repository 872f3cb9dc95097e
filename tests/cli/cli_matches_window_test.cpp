// The measurement commands against their windows on the virtual loopback's
// clock: the command by itself, the window driven by the harness's timers,
// both through the one measurement driver, so every step meets the captured
// blocks at the same phase and the two give the same results to the byte:
// the sweep's and the averaging's tables, the localization's readouts. Each
// runs through a loopback path that the command is given with --path.
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "audio/virtual/loopback_path_text.h"
#include "cli_run.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "measurements/measurement_harness.h"
#include "support/test_engine.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_menu.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tonalyx::audio;

namespace {

QList<QByteArray> FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

void ExpectSameLines(const QList<QByteArray>& command, const QList<QByteArray>& window) {
    ASSERT_EQ(command.size(), window.size());
    for (qsizetype i = 0; i < window.size(); ++i)
        EXPECT_EQ(command[i], window[i]) << "line " << i + 1;
}

constexpr char Recording[] = "virtual loopback recording 1";  // virtual device 0

class CliMatchesWindowTest : public VirtualEngineTest {
  protected:
    // The window's side of the loop hears what `--path text` gives the command.
    void UsePath(const QString& text) {
        LoopbackPath path;
        QString error;
        ASSERT_TRUE(ParseLoopbackPath(text, &path, &error)) << error.toStdString();
        VirtualLoopback().SetPath(0, path);
    }
};

TEST_F(CliMatchesWindowTest, SweepTableEqualsTheOneTheSweepWindowSaves) {
    // The window: Start, a full sweep, File > Save As Text File.
    const QString path = QStringLiteral("gain=-6,lowpass=5000");
    UsePath(path);
    OpenLoop();
    MenuSineSweep(TestEngine(), *testWindows);
    Run(1000);
    testWindows->Sweep().StartOrStop();
    Run(141000);
    ASSERT_EQ(TestEngine().measurements.sweepCount, 280);
    const QString windowTable = TempPath("window.csv");
    dialogs.savePaths.push_back(windowTable);
    testWindows->Sweep().SaveTable();
    testWindows->Sweep().hide();

    const QString commandTable = TempPath("command.csv");
    const CliRun run = RunTonalyx({"sweep", "--virtual-audio", "--output", "0", "--input",
                                   Recording, "--path", path, "--out", commandTable},
                                  60000);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.startsWith("sweep: 20 Hz to 20000 Hz: min ")) << run.err.constData();

    const QList<QByteArray> window = FileLines(windowTable);
    ASSERT_EQ(window.size(), 282);  // 281 lines ended by CR LF
    // The path's low-pass shows: 20 kHz lies well below 1 kHz.
    EXPECT_LT(window[280].split(',')[2].toDouble(), window[100].split(',')[2].toDouble() - 8.0);
    ExpectSameLines(FileLines(commandTable), window);
}

TEST_F(CliMatchesWindowTest, AveragingTableEqualsTheOneTheAveragingWindowSaves) {
    // The window: input 2 open, Start, 2 s, Stop, File > Save As Text File.
    const QString path = QStringLiteral("noise=-40");
    UsePath(path);
    OpenInput(TestEngine(), 2, 0);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    MenuAveraging(*testWindows);
    testWindows->Average().StartOrStop();
    Run(2000);
    testWindows->Average().StartOrStop();
    const uint32_t blocks = testWindows->AveragingMeasurement().Count();
    const QString windowTable = TempPath("window-average.csv");
    dialogs.savePaths.push_back(windowTable);
    testWindows->Average().SaveTable();
    testWindows->Average().hide();

    const QString commandTable = TempPath("command-average.csv");
    const CliRun run = RunTonalyx({"average", "--virtual-audio", "--input", Recording, "--seconds",
                                   "2", "--path", path, "--out", commandTable});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.err, QStringLiteral("average: %1 blocks in 2.0 s\n").arg(blocks).toUtf8());

    const QList<QByteArray> window = FileLines(windowTable);
    ASSERT_EQ(window.size(), 1861);
    // The noise reaches the recording device's columns: no bin at the floor.
    EXPECT_FALSE(window[500].endsWith(",-120.00,-120.00\r")) << window[500].constData();
    ExpectSameLines(FileLines(commandTable), window);
}

TEST_F(CliMatchesWindowTest, LocalizationReadsWhatTheLocalizationWindowShows) {
    // A path that stretches time by 48000 / 44100: the right pulse comes
    // back 960 samples after the left one instead of 882.
    const QString path = QStringLiteral("resample=48000");
    UsePath(path);
    OpenLoop();
    MenuLocalization(TestEngine(), *testWindows);
    Run(2000);
    testWindows->Localization().ShowMicrophonePosition();
    const QString shownDelay = testWindows->Localization().EditPulseDelay->text();
    const QString shownX = testWindows->Localization().LabEditXi->text();
    EXPECT_NE(shownDelay, "0.00");
    const QByteArray window =
        QStringLiteral("Pulse delay: %1 ms\nX: %2 cm\n").arg(shownDelay, shownX).toUtf8();

    const QStringList arguments{
        "localize", "--virtual-audio", "--output", "0",      "--input", Recording, "--seconds",
        "2",        "--speed",         "340",      "--path", path};
    const CliRun text = RunTonalyx(arguments);
    ASSERT_EQ(text.status, 0) << text.err.constData();
    EXPECT_EQ(text.out, window);

    const CliRun json = RunTonalyx(arguments + QStringList{"--json"});
    ASSERT_EQ(json.status, 0) << json.err.constData();
    const QJsonObject result = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(result["pulse_spacing_ms"].toDouble(),
              std::round(TestEngine().measurements.pulseDelay * 1e5) / 1e5);
    EXPECT_EQ(result["measurements"].toInt(),
              testWindows->LocalizationMeasurement().Measurements());
    testWindows->Localization().hide();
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
