// The three measurements end to end on the virtual loopback, with the clock
// and the timers' steps driven by hand: a sweep through a known path, the
// averaging counts and means, and the localization with delayed paths.
#include "measurement_harness.h"
#include "support/test_engine.h"

#include "audio/virtual/virtual_loopback.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/level_meter.h"
#include "files/result_export.h"
#include "measurements/localization.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_menu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <numbers>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::files;
using namespace tonalyx::measurements;
using namespace tonalyx::ui;

namespace {

// ---- sine sweep ---------------------------------------------------------------

constexpr double PathGain = 0.5;         // -6.02 dB
constexpr double PathCornerHz = 5000.0;  // first-order low-pass

// The path's magnitude in dB: the gain and a bilinear first-order low-pass
// whose corner is prewarped (exactly -3.01 dB at the corner).
double PathResponseDb(double hz) {
    const double ratio = std::tan(std::numbers::pi * hz / 44100.0) /
                         std::tan(std::numbers::pi * PathCornerHz / 44100.0);
    return 20.0 * std::log10(PathGain) - 10.0 * std::log10(1.0 + ratio * ratio);
}

class LoopbackSweepTest : public VirtualEngineTest {
  protected:
    void SetUp() override {
        VirtualEngineTest::SetUp();
        LoopbackPath path;
        path.gain[0] = path.gain[1] = PathGain;
        path.filter = LoopbackPath::Filter::LowPass;
        path.cornerHz = PathCornerHz;
        VirtualLoopback().SetPath(0, path);
        OpenLoop();
        MenuSineSweep(TestEngine(), *testWindows);
        ASSERT_TRUE(dialogs.questions.isEmpty());
        ASSERT_TRUE(testWindows->Sweep().isVisible());
    }
    void TearDown() override {
        testWindows->Sweep().hide();
        VirtualEngineTest::TearDown();
    }
};

TEST_F(LoopbackSweepTest, FullSweepMatchesThePathsAnalyticResponse) {
    Run(1000);  // the loop fills
    testWindows->Sweep().StartOrStop();
    const int points = Run(141000);
    EXPECT_EQ(points, 280);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 280);
    EXPECT_FALSE(TestEngine().measurements.sweepRunning);
    EXPECT_EQ(testWindows->Sweep().BtnStart->text(), "Start");

    TestEngine().folders.exportFileName = TempPath(QStringLiteral("sweep.csv"));
    ASSERT_TRUE(WriteSweepCsv(TestEngine()));
    const QStringList lines = ReadLines(TestEngine().folders.exportFileName);
    ASSERT_EQ(lines.size(), 281);
    EXPECT_TRUE(lines[2].startsWith("20,"));
    EXPECT_TRUE(lines[280].startsWith("20000,"));
    for (int line = 2; line < lines.size(); ++line) {
        const QStringList fields = lines[line].split(',');
        ASSERT_EQ(fields.size(), 5) << lines[line].toStdString();
        const double hz = fields[0].toDouble();
        // Both channels of the loop have the path's response.
        EXPECT_NEAR(fields[2].toDouble(), PathResponseDb(hz), 0.2) << hz << " Hz";
        EXPECT_NEAR(fields[4].toDouble(), PathResponseDb(hz), 0.2) << hz << " Hz";
    }
}

TEST_F(LoopbackSweepTest, StopAfterThreeTicksLeavesThreePointsAndTheStartFrequencies) {
    Run(1000);
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(Run(1500), 3);
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(TestEngine().measurements.sweepCount, 3);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[2], 30.0f);
    EXPECT_EQ(TestEngine().generator.freqLeft, 10.0f);
    EXPECT_EQ(TestEngine().generator.freqRight, 20.0f);
    EXPECT_EQ(Run(2000), 0);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 3);
    // The generator really plays 10 Hz left and 20 Hz right again.
    EXPECT_NEAR(20.0 * std::log10(TestEngine().levels.left[2] / 32767.0), PathResponseDb(10.0),
                0.2);
    EXPECT_NEAR(20.0 * std::log10(TestEngine().levels.right[2] / 32767.0), PathResponseDb(20.0),
                0.2);
}

TEST_F(LoopbackSweepTest, AnsweringNoToTheCloseQuestionKeepsTheSweepGoing) {
    Run(1000);
    testWindows->Sweep().StartOrStop();
    Run(2000);
    ASSERT_EQ(TestEngine().measurements.sweepCount, 4);
    dialogs.answers.push_back(false);
    testWindows->Sweep().CloseWindow();
    EXPECT_TRUE(testWindows->Sweep().isVisible());
    Run(3000);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 10);
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[k], 10.0f * (k + 1)) << k;
        EXPECT_NEAR(20.0 * std::log10(TestEngine().measurements.sweepLevelLeft[k] / 32767.0),
                    PathResponseDb(TestEngine().measurements.sweepFreqLeft[k]), 0.2)
            << k;
    }
}

// A sweep through a path that delays what it carries: every point, the first
// included, comes from a block that holds only the point's frequency, so it
// reads the path's response however long the delay. The status steps that
// find no such block yet store nothing.
class DelayedPathSweepTest : public VirtualEngineTest,
                             public ::testing::WithParamInterface<double> {
  protected:
    void SetUp() override {
        VirtualEngineTest::SetUp();
        LoopbackPath path;
        path.gain[0] = path.gain[1] = PathGain;
        path.filter = LoopbackPath::Filter::LowPass;
        path.cornerHz = PathCornerHz;
        path.delayFrames[0] = path.delayFrames[1] = static_cast<int>(GetParam() * 44100);
        VirtualLoopback().SetPath(0, path);
        OpenLoop();
        MenuSineSweep(TestEngine(), *testWindows);
        ASSERT_TRUE(dialogs.questions.isEmpty());
    }
    void TearDown() override {
        testWindows->Sweep().hide();
        VirtualEngineTest::TearDown();
    }
};

TEST_P(DelayedPathSweepTest, EveryPointReadsThePathsResponse) {
    Run(1000);
    testWindows->Sweep().StartOrStop();
    int points = 0;
    for (int second = 0; second < 1200 && TestEngine().measurements.sweepRunning; ++second)
        points += Run(1000);
    ASSERT_FALSE(TestEngine().measurements.sweepRunning);
    EXPECT_EQ(points, 280);
    ASSERT_EQ(TestEngine().measurements.sweepCount, 280);
    int within = 0;
    for (int i = 0; i < 280; ++i) {
        const double expected = PathResponseDb(TestEngine().measurements.sweepFreqLeft[i]);
        const double left =
            20.0 * std::log10(TestEngine().measurements.sweepLevelLeft[i] / 32767.0);
        const double right =
            20.0 * std::log10(TestEngine().measurements.sweepLevelRight[i] / 32767.0);
        EXPECT_NEAR(left, expected, 0.05)
            << "left, point " << i << ", " << TestEngine().measurements.sweepFreqLeft[i] << " Hz";
        EXPECT_NEAR(right, expected, 0.05)
            << "right, point " << i << ", " << TestEngine().measurements.sweepFreqRight[i] << " Hz";
        if (std::abs(left - expected) <= 0.05) ++within;
    }
    std::printf("delay %.2f s: %d of 280 points within 0.05 dB, sweep took %.1f s\n", GetParam(),
                within, elapsedMs / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayedPathSweepTest, ::testing::Values(0.25, 0.5, 1.5));

// A path so noisy that no block ever fits a clean sine: a point waits 3 s
// (six status ticks) for a clean block, then takes the meter's level rather
// than stall the sweep.
TEST_F(VirtualEngineTest, SweepPointOnANoisyPathWaitsThreeSecondsThenTakesTheMeter) {
    LoopbackPath noisy;
    noisy.noiseAmplitude = 3000.0;
    VirtualLoopback().SetPath(0, noisy);
    OpenLoop();
    MenuSineSweep(TestEngine(), *testWindows);
    Run(1000);
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(Run(2500), 0);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 0);
    EXPECT_TRUE(TestEngine().measurements.sweepRunning);
    EXPECT_EQ(Run(500), 1);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 1);
    EXPECT_EQ(TestEngine().measurements.sweepLevelLeft[0], TestEngine().levels.left[2]);
    EXPECT_NEAR(20.0 * std::log10(TestEngine().measurements.sweepLevelLeft[0] / 32767.0), 0.0,
                1.0);  // the tone is there
    EXPECT_EQ(Run(2500), 0);
    EXPECT_EQ(Run(500), 1);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[1], 20.0f);
    testWindows->Sweep().hide();
}

// A path that brings nothing back (a dead cable, or playback gone dry) gives
// only silent blocks: a point waits 10 s for any sound of the new tone before
// it takes what the meter holds, instead of storing silence after 3 s.
TEST_F(VirtualEngineTest, SweepPointOnASilentPathWaitsTenSecondsThenTakesTheMeter) {
    LoopbackPath dead;
    dead.gain[0] = dead.gain[1] = 0.0;
    VirtualLoopback().SetPath(0, dead);
    OpenLoop();
    MenuSineSweep(TestEngine(), *testWindows);
    Run(1000);
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(Run(9500), 0);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 0);
    EXPECT_TRUE(TestEngine().measurements.sweepRunning);
    EXPECT_EQ(Run(500), 1);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 1);
    EXPECT_EQ(TestEngine().measurements.sweepLevelLeft[0], LevelFloor);
    testWindows->Sweep().hide();
}

// ---- spectrum averaging --------------------------------------------------------

class LoopbackAveragingTest : public VirtualEngineTest {
  protected:
    void SetUp() override {
        VirtualEngineTest::SetUp();
        TestEngine().generator.freqLeft = 1000.0f;  // whole periods per block: every block the same
        TestEngine().generator.freqRight = 2000.0f;
        MenuAveraging(*testWindows);
    }
    void TearDown() override {
        testWindows->Average().hide();
        VirtualEngineTest::TearDown();
    }
};

TEST_F(LoopbackAveragingTest, GeneratorAloneCountsTenPerSecondAndMeansEqualTheSpectrum) {
    Run(500);
    testWindows->Average().StartOrStop();
    EXPECT_EQ(testWindows->Average().BtnStart->text(), "Stop");
    Run(1000);
    EXPECT_EQ(TestEngine().spectra.averageCount, 10u);
    EXPECT_EQ(testWindows->Average().EditN->text(), "10");
    for (int k = 0; k <= TestEngine().format.maxBin; ++k) {
        EXPECT_NEAR(TestEngine().spectra.average[1][1][k], TestEngine().spectra.left[1][k],
                    1e-4f * (1.0f + TestEngine().spectra.left[1][k]))
            << k;
        EXPECT_NEAR(TestEngine().spectra.average[1][2][k], TestEngine().spectra.right[1][k],
                    1e-4f * (1.0f + TestEngine().spectra.right[1][k]))
            << k;
        EXPECT_EQ(TestEngine().spectra.average[2][1][k], 0.0f);
    }

    TestEngine().folders.testTimeStamp.clear();
    testWindows->Average().StartOrStop();
    EXPECT_FALSE(TestEngine().measurements.averageRunning);
    EXPECT_FALSE(TestEngine().folders.testTimeStamp.isEmpty());
    const uint32_t counted = TestEngine().spectra.averageCount;
    Run(1000);
    EXPECT_EQ(TestEngine().spectra.averageCount, counted);
    EXPECT_EQ(testWindows->Average().EditN->text(), "10");  // keeps the last count shown

    dialogs.savePaths.push_back(TempPath(QStringLiteral("average")));
    testWindows->Average().SaveTable();
    const QStringList lines = ReadLines(TempPath(QStringLiteral("average.csv")));
    ASSERT_EQ(lines.size(), 1860);
    EXPECT_TRUE(lines[2].startsWith("0.0,"));
    EXPECT_TRUE(lines[1859].startsWith("19993.6,"));
    // The 1000 Hz tone's bin (93 * 10.7666 = 1001.3 Hz) holds the mean as stopped.
    const QStringList tone = lines[2 + 93].split(',');
    EXPECT_EQ(tone[1], FixedText(ExportDb(TestEngine().spectra.average[1][1][93]), 2,
                                 TestEngine().folders.decimalSeparator));
    EXPECT_GT(tone[1].toDouble(), -12.0);
    EXPECT_EQ(tone[3], "-120.00");

    testWindows->Average().StartOrStop();  // Start again: from 0
    EXPECT_EQ(TestEngine().spectra.averageCount, 0u);
    EXPECT_EQ(TestEngine().spectra.average[1][1][93], 0.0f);
    Run(500);
    EXPECT_EQ(TestEngine().spectra.averageCount, 5u);
}

TEST_F(LoopbackAveragingTest, GeneratorAndInputTwoCountTwentyPerSecond) {
    OpenLoop();
    Run(1000);
    testWindows->Average().StartOrStop();
    Run(2000);
    EXPECT_GE(TestEngine().spectra.averageCount, 38u);
    EXPECT_LE(TestEngine().spectra.averageCount, 42u);
    // Both sources are folded in, each as the mean of its own blocks: every
    // block of either is the same here, so each mean equals its spectrum.
    for (int s = 1; s <= 2; ++s)
        for (int k : {93, 186, 500}) {
            EXPECT_NEAR(TestEngine().spectra.average[s][1][k] / TestEngine().spectra.left[s][k],
                        1.0, 1e-5)
                << s << " " << k;
            EXPECT_NEAR(TestEngine().spectra.average[s][2][k] / TestEngine().spectra.right[s][k],
                        1.0, 1e-5)
                << s << " " << k;
        }
}

TEST_F(LoopbackAveragingTest, ClosingStopsTheAveragingAndUncheckingHidesACurve) {
    testWindows->Average().StartOrStop();
    Run(500);
    testWindows->Average().ChBoxShow1->click();
    EXPECT_FALSE(TestEngine().measurements.averageShowGenerator);
    EXPECT_TRUE(TestEngine().measurements.averageRunning);
    const QImage withoutGenerator = testWindows->Average().AverageBitmap.copy();
    testWindows->Average().ChBoxShow1->click();
    EXPECT_TRUE(TestEngine().measurements.averageShowGenerator);
    EXPECT_NE(testWindows->Average().AverageBitmap, withoutGenerator);

    const QString stamp = TestEngine().folders.testTimeStamp;
    testWindows->Average().close();
    EXPECT_FALSE(TestEngine().measurements.averageRunning);
    EXPECT_EQ(testWindows->Average().BtnStart->text(), "Start");
    EXPECT_EQ(TestEngine().folders.testTimeStamp, stamp);
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

// ---- localization ---------------------------------------------------------------

struct DelayCase {
    int distance;            // the right pulse arrives this many samples after the left
    const char* shownDelay;  // EditPulseDelay
    const char* position;    // LabEditXi at 340 m/s
};

class LoopbackLocalizationTest : public VirtualEngineTest,
                                 public ::testing::WithParamInterface<DelayCase> {
  protected:
    // A microphone between the loudspeakers: each captured channel hears both
    // played channels, its own side louder.
    static LoopbackPath Microphone(int delayLeft, int delayRight) {
        LoopbackPath path;
        path.microphone = true;
        path.gainFromLeft[0] = 1.0;
        path.gainFromRight[0] = 0.5;
        path.gainFromLeft[1] = 0.5;
        path.gainFromRight[1] = 1.0;
        path.delayFromLeft[0] = path.delayFromLeft[1] = delayLeft;
        path.delayFromRight[0] = path.delayFromRight[1] = delayRight;
        return path;
    }
    // Where the left pulse lands in input 2's blocks with no delay.
    int UndelayedLeftPulse() {
        VirtualLoopback().SetPath(0, Microphone(0, 0));
        OpenLoop();
        MenuLocalization(TestEngine(), *testWindows);
        Run(1000);
        int peak = 0;
        for (int i = 1; i < 4410; ++i)
            if (std::abs(TestEngine().samples.left[2][i]) >
                std::abs(TestEngine().samples.left[2][peak]))
                peak = i;
        return peak;
    }
};

TEST_P(LoopbackLocalizationTest, SpacingAndPositionFollowThePathDelays) {
    const DelayCase& c = GetParam();
    const int undelayed = UndelayedLeftPulse();
    EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(), "0.00");
    // Delay the left path so the left pulse lands at sample 100 of the block,
    // and the right path so its pulse lands `distance` samples later.
    constexpr int Block = 4410;
    constexpr int LeftTarget = 100;
    const int delayLeft = ((LeftTarget - undelayed) % Block + Block) % Block + Block;
    const int delayRight = delayLeft + c.distance - 882;
    ASSERT_GE(delayRight, 0);
    VirtualLoopback().SetPath(0, Microphone(delayLeft, delayRight));
    Run(2000);
    testWindows->Localization().ShowMicrophonePosition();
    EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(),
              QString::fromLatin1(c.shownDelay));
    EXPECT_EQ(testWindows->Localization().LabEditXi->text(), QString::fromLatin1(c.position));
    EXPECT_EQ(TestEngine().measurements.pulseDelay,
              FoldedPulseDelay(c.distance, TestEngine().format.msPerSample));
}

INSTANTIATE_TEST_SUITE_P(
    Delays, LoopbackLocalizationTest,
    ::testing::Values(DelayCase{882, "0.00", "0"}, DelayCase{838, "1.00", "17"},
                      DelayCase{926, "-1.00", "-17"}, DelayCase{1323, "-10.00", "-170"},
                      DelayCase{3969, "10.00", "170"}, DelayCase{441, "-70.00", "-1190"}));

}  // namespace
