// The sine sweep procedure and window: the sweep plan, Start/Stop, the close
// question, and what the status timer's steps show.
#include "measurement_harness.h"

#include "core/engine.h"
#include "ui/test_windows.h"
#include "measurements/sine_sweep.h"
#include "ui/sine_sweep_window.h"
#include "dsp/generator.h"
#include "plots/plot_frame.h"
#include "support/test_engine.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <vector>

using namespace tonalyx::dsp;
using namespace tonalyx::measurements;
using namespace tonalyx::plots;

namespace {

// The expected walk of the measurement is pinned here, first through the plan functions that give
// the next frequency and the number of points, then through a real window on the shared test
// engine. StartOrStop begins or ends a sweep, and StatusSteps does the work in between: a tick
// stores the levels for the playing frequency, moves the generator to the next one and updates the
// window. A sweep must therefore be started before ticks store anything. The later cases compare
// the result tables, the generator and the widgets after a full run, a stop, a restart, a refused
// close and a changed plan.
struct PlanCase {
    float from;
    float to;
};

class SweepPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SweepPlanTest, StepsByRange) {
    // Exact float equality holds because the steps are whole numbers. A boundary takes the wider
    // step that starts there: 990 goes to 1000 by 10, but 1000 goes to 1050 by 50. At 20000 and
    // beyond the result is 0, which marks the end of the plan.
    EXPECT_EQ(NextSweepFrequency(SweepPlan{}, GetParam().from), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SweepPlanTest,
                         ::testing::Values(PlanCase{10, 20}, PlanCase{990, 1000},
                                           PlanCase{1000, 1050}, PlanCase{4950, 5000},
                                           PlanCase{5000, 5100}, PlanCase{9900, 10000},
                                           PlanCase{10000, 10200}, PlanCase{19800, 20000},
                                           PlanCase{20000, 0}, PlanCase{25000, 0}));

// The plan's settings: a sweep by octaves from its start (no drift), the
// stop frequency played last, and the steps of 10 to 200 Hz up to it.
TEST(SweepPlanSettings, OctavesStartAndStop) {
    // The count derived from the default plan must agree with the constant. By ranges it is 100
    // points up to 1000 Hz, 80 up to 5000, 50 up to 10000 and 50 up to 20000, so 280.
    EXPECT_EQ(SweepPlanPoints(SweepPlan{}), SweepPointCount);

    tonalyx::measurements::SineSweep sweep(TestEngine());
    // The four values are start, stop, points per octave and level in dB. SetPlan returns the plan
    // after limiting it, so the walk below uses the same values as the sweep.
    const SweepPlan octaves = sweep.SetPlan({20.0f, 20000.0f, 3, 0.0f});
    std::vector<float> points{20.0f};
    // The cap of 100 ends the loop even if the plan returned no final 0; the size check after it
    // would then fail instead of the test hanging.
    while (points.size() < 100) {
        const float next = NextSweepFrequency(octaves, points.back());
        if (next == 0.0f) break;
        points.push_back(next);
    }
    // 20 Hz x 2^(k/3) up to 16255 Hz (k = 29), then the stop frequency.
    ASSERT_EQ(points.size(), 31u);
    // The counting function must agree with the walked list, since a difference between them would
    // set the progress range wrongly.
    EXPECT_EQ(SweepPlanPoints(sweep.Plan()), 31);
    // Three points make an octave, so index 3 is 20 x 2 = 40 Hz and index 15 is five octaves up,
    // 20 x 32 = 640 Hz. Computing from the start keeps rounding from piling up, which the narrow
    // tolerances check.
    EXPECT_NEAR(points[3], 40.0f, 1e-3f);
    EXPECT_NEAR(points[15], 640.0f, 1e-2f);
    EXPECT_NEAR(points[29], 20.0 * std::exp2(29.0 / 3.0), 0.05);
    // The next octave point would be 20 x 2^10 = 20480 Hz, above the stop, so the stop frequency
    // itself is played last.
    EXPECT_EQ(points[30], 20000.0f);

    // Zero points per octave selects the steps by range. From 100 to 1000 Hz in tens that makes
    // 900 / 10 + 1 = 91 points, both ends included.
    const SweepPlan steps = sweep.SetPlan({100.0f, 1000.0f, 0, 0.0f});
    EXPECT_EQ(NextSweepFrequency(steps, 100.0f), 110.0f);
    EXPECT_EQ(NextSweepFrequency(steps, 990.0f), 1000.0f);
    EXPECT_EQ(NextSweepFrequency(steps, 1000.0f), 0.0f);
    EXPECT_EQ(SweepPlanPoints(sweep.Plan()), 91);

    // Held within what a sweep can play.
    const SweepPlan held = sweep.SetPlan({5000.0f, 100.0f, 500, 12.0f});
    // The request had its start of 5000 Hz above its stop of 100 Hz. A held plan must run upwards,
    // because the walk ends once the stop is reached.
    EXPECT_LT(held.startHz, held.stopHz);
    EXPECT_EQ(held.pointsPerOctave, SweepMostPointsPerOctave);
    // A level of +12 dB is lowered to 0 dB, which is full scale.
    EXPECT_EQ(held.levelDb, 0.0f);
}

class SweepTest : public MeasurementTest {
  protected:
    // One status tick with input 2's levels set to a value that names the
    // point, so the tables show which tick stored what.
    bool Tick(int point) {
        // The left channel gets 100 + point and the right 200 + point, so swapped channels or a
        // value stored one tick late would show in the tables.
        TestEngine().levels.left[2] = 100.0f + point;
        TestEngine().levels.right[2] = 200.0f + point;
        // The result is true for a tick that found a sweep running, the one storing the last point
        // included, and false once the sweep is idle. Loops over Tick rely on this to count
        // points.
        return testWindows->StatusSteps();
    }
};

TEST_F(SweepTest, FullSweepStores280PointsThenStopsSilent) {
    // Both scales start away from 10, so the value 10 checked after the sweep can come only from
    // the sweep itself.
    TestEngine().display.waveTimeScale[1] = 2.0f;
    TestEngine().display.waveTimeScale[2] = 0.5f;
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(testWindows->Sweep().BtnStart->text(), "Stop");
    // The first frequency is set by the start, before a tick has run, so the first tick can
    // already store a level for 10 Hz.
    EXPECT_EQ(TestEngine().generator.freqLeft, 10.0f);
    EXPECT_EQ(TestEngine().generator.freqRight, 10.0f);
    int ticks = 0;
    while (Tick(ticks)) ++ticks;
    // Ticks 0 to 279 store the points and return true; the call with 280 finds the sweep ended and
    // returns false, leaving the counter at 280.
    EXPECT_EQ(ticks, 280);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 280);
    struct Point {
        int index;
        float hz;
    };
    // The chosen points lie on both sides of the step changes. For example, index 99 is 1000 Hz,
    // index 179 is 1000 + 80 x 50 = 5000 Hz and index 229 is 5000 + 50 x 100 = 10000 Hz.
    for (const Point p :
         {Point{0, 10}, Point{1, 20}, Point{98, 990}, Point{99, 1000}, Point{100, 1050},
          Point{179, 5000}, Point{229, 10000}, Point{279, 20000}}) {
        EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[p.index], p.hz) << p.index;
        EXPECT_EQ(TestEngine().measurements.sweepFreqRight[p.index], p.hz) << p.index;
        EXPECT_EQ(TestEngine().measurements.sweepLevelLeft[p.index], 100.0f + p.index);
        EXPECT_EQ(TestEngine().measurements.sweepLevelRight[p.index], 200.0f + p.index);
    }
    EXPECT_FALSE(TestEngine().measurements.sweepRunning);
    // A sweep that runs to its end leaves both generator frequencies at 0, unlike a stop by the
    // user, which sets 10 and 20 Hz.
    EXPECT_EQ(TestEngine().generator.freqLeft, 0.0f);
    EXPECT_EQ(TestEngine().generator.freqRight, 0.0f);
    EXPECT_EQ(TestEngine().display.waveTimeScale[1], 10.0f);
    EXPECT_EQ(TestEngine().display.waveTimeScale[2], 10.0f);
    // The caption returns on the tick of the last point.
    EXPECT_EQ(testWindows->Sweep().BtnStart->text(), "Start");
    EXPECT_EQ(testWindows->Sweep().EditFrequency->text(), "20000");
    EXPECT_EQ(testWindows->Sweep().ProgressSweep->value(), 280);
    EXPECT_EQ(testWindows->Sweep().ProgressSweep->maximum(), 280);
}

TEST_F(SweepTest, StatusStepShowsTheFrequencyBeingStored) {
    testWindows->Sweep().StartOrStop();
    for (int point = 0; point < 3; ++point) Tick(point);
    // After three ticks the points at 10, 20 and 30 Hz are stored. The box shows the last one
    // stored, while the generator already plays 40 Hz for the next tick.
    EXPECT_EQ(testWindows->Sweep().EditFrequency->text(), "30");
    EXPECT_EQ(TestEngine().generator.freqLeft, 40.0f);
    EXPECT_EQ(testWindows->Sweep().ProgressSweep->value(), 3);
}

TEST_F(SweepTest, StopAfterThreeTicksKeepsThreePointsAndRestoresTheGenerator) {
    TestEngine().display.waveTimeScale[1] = TestEngine().display.waveTimeScale[2] = 1.0f;
    testWindows->Sweep().StartOrStop();
    for (int point = 0; point < 3; ++point) EXPECT_TRUE(Tick(point));
    // The same method starts or stops depending on whether a sweep is running, so this second call
    // is the stop.
    testWindows->Sweep().StartOrStop();
    EXPECT_FALSE(TestEngine().measurements.sweepRunning);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 3);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[0], 10.0f);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[1], 20.0f);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[2], 30.0f);
    // A stop sets the generator to 10 Hz left and 20 Hz right, whatever point the sweep had
    // reached.
    EXPECT_EQ(TestEngine().generator.freqLeft, 10.0f);
    EXPECT_EQ(TestEngine().generator.freqRight, 20.0f);
    EXPECT_EQ(TestEngine().display.waveTimeScale[1], 10.0f);
    EXPECT_EQ(TestEngine().display.waveTimeScale[2], 10.0f);
    EXPECT_EQ(testWindows->Sweep().BtnStart->text(), "Start");
    // A tick after the stop reports no work and must not add a point, so the count stays at 3.
    EXPECT_FALSE(testWindows->StatusSteps());
    EXPECT_EQ(TestEngine().measurements.sweepCount, 3);
}

TEST_F(SweepTest, StartAgainOverwritesFromIndexZero) {
    testWindows->Sweep().StartOrStop();
    // These five ticks fill indexes 0 to 4 with left levels 100 to 104, which the restarted sweep
    // then partly overwrites.
    for (int point = 0; point < 5; ++point) Tick(point);
    testWindows->Sweep().StartOrStop();
    testWindows->Sweep().StartOrStop();
    // Restarting zeroes the count but not the tables, so readers must go by sweepCount and not by
    // the table contents.
    EXPECT_EQ(TestEngine().measurements.sweepCount, 0);
    EXPECT_FALSE(TestEngine().folders.testTimeStamp.isEmpty());
    // The value 50 gives a left level of 150, which cannot be confused with the 100 that the first
    // run stored at index 0.
    Tick(50);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 1);
    EXPECT_EQ(TestEngine().measurements.sweepLevelLeft[0], 150.0f);
    EXPECT_EQ(TestEngine().measurements.sweepLevelLeft[1],
              101.0f);  // stale entries stay until overwritten
    EXPECT_EQ(TestEngine().generator.freqLeft, 20.0f);
}

TEST_F(SweepTest, AnsweringNoToTheCloseQuestionLosesNoPoint) {
    testWindows->Sweep().show();
    testWindows->Sweep().StartOrStop();
    for (int point = 0; point < 4; ++point) Tick(point);
    // The scripted answer must be queued before close() is called, because the question is asked
    // within that call. False stands for No, and close() then returns false.
    dialogs.answers.push_back(false);
    EXPECT_FALSE(testWindows->Sweep().close());
    ASSERT_EQ(dialogs.questions, QStringList{"Are you sure you want to interrupt test?"});
    EXPECT_TRUE(testWindows->Sweep().isVisible());
    EXPECT_TRUE(TestEngine().measurements.sweepRunning);
    // Four points up to 40 Hz are stored, so 50 Hz must still be playing. Resetting the generator
    // before the question was answered would spoil the fifth point.
    EXPECT_EQ(TestEngine().generator.freqLeft, 50.0f);
    for (int point = 4; point < 7; ++point) Tick(point);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 7);
    for (int k = 0; k < 7; ++k) {
        // The frequencies run on without a gap or repeat across the refused close: index 3 is 40
        // Hz and index 4 is 50 Hz.
        EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[k], 10.0f * (k + 1)) << k;
        EXPECT_EQ(TestEngine().measurements.sweepLevelLeft[k], 100.0f + k) << k;
    }

    dialogs.answers.push_back(true);
    TestEngine().display.waveTimeScale[1] = 2.0f;
    EXPECT_TRUE(testWindows->Sweep().close());
    EXPECT_FALSE(testWindows->Sweep().isVisible());
    EXPECT_FALSE(TestEngine().measurements.sweepRunning);
    EXPECT_EQ(TestEngine().generator.freqLeft, 10.0f);
    EXPECT_EQ(TestEngine().generator.freqRight, 20.0f);
    EXPECT_EQ(TestEngine().display.waveTimeScale[1],
              2.0f);  // the close path leaves the time scales
    EXPECT_EQ(testWindows->Sweep().BtnStart->text(), "Start");
}

TEST_F(SweepTest, ClosingWithoutASweepAsksNothingAndResetsTheGenerator) {
    testWindows->Sweep().show();
    // Frequencies unlike the reset values make the change visible, since closing resets the
    // generator even when no sweep has run.
    TestEngine().generator.freqLeft = 440.0f;
    TestEngine().generator.freqRight = 880.0f;
    EXPECT_TRUE(testWindows->Sweep().close());
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(TestEngine().generator.freqLeft, 10.0f);
    EXPECT_EQ(TestEngine().generator.freqRight, 20.0f);
}

TEST_F(SweepTest, ShowingTheWindowSetsTheTimeStampAndDrawsThePlot) {
    // Clearing the stamp first means that a filled one afterwards comes from showing the window.
    TestEngine().folders.testTimeStamp.clear();
    testWindows->Sweep().show();
    EXPECT_FALSE(TestEngine().folders.testTimeStamp.isEmpty());
    EXPECT_EQ(testWindows->Sweep().SweepBitmap.size(), QSize(673, 428));
    EXPECT_EQ(TestEngine().display.testLeft, 25);
    EXPECT_EQ(TestEngine().display.testRight, 657);
    EXPECT_EQ(TestEngine().display.testTop, 16);
    EXPECT_EQ(TestEngine().display.testBottom, 403);
    testWindows->Sweep().hide();
}

}  // namespace

namespace {

// The window's plan settings reach the sweep: it starts at the chosen
// frequency and plays its sines at the chosen level; the generator is back at
// full scale when the sweep stops.
TEST_F(SweepTest, WindowSettingsSetStartPointsAndLevel) {
    testWindows->Sweep().SpinStart->setValue(100);
    testWindows->Sweep().SpinStop->setValue(800);
    testWindows->Sweep().CmbBoxPerOctave->setCurrentIndex(1);  // 3 per octave
    testWindows->Sweep().SpinLevel->setValue(-20);
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(TestEngine().generator.freqLeft, 100.0f);
    EXPECT_EQ(TestEngine().generator.sineLevelDb, -20.0f);
    // The ninth step lands on the stop exactly, 100 x 2^(9/3) = 800 Hz, so the stop is not added a
    // second time and the count is 10, not 11.
    EXPECT_EQ(testWindows->Sweep().ProgressSweep->maximum(), 10);  // 100 Hz x 2^(k/3), k = 0..9
    GenerateBlockLocked(TestEngine(), 0);
    const int16_t peak =
        *std::max_element(TestEngine().samples.left[1],
                          TestEngine().samples.left[1] + TestEngine().format.blockFrames);
    // A level of -20 dB scales full scale by 10^(-20/20) = 0.1, so the peak is 32767 x 0.1 =
    // 3276.7, about 3277. The tolerance covers rounding and a crest that falls between samples.
    EXPECT_NEAR(peak, 3277, 2);
    int ticks = 0;
    while (Tick(ticks)) ++ticks;
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[9], 800.0f);
    EXPECT_EQ(TestEngine().generator.sineLevelDb, 0.0f);
}

// The vertical range: the boxes', or one that follows the stored points.
TEST_F(SweepTest, VerticalRangeIsChosenOrFollowsTheData) {
    // The tables are filled by hand, so the range can be tested with known levels and without
    // running a sweep.
    TestEngine().measurements.sweepCount = 3;
    for (int k = 0; k < 3; ++k) {
        TestEngine().measurements.sweepFreqLeft[k] = TestEngine().measurements.sweepFreqRight[k] =
            100.0f * (k + 1);
        TestEngine().measurements.sweepLevelLeft[k] = 3276.7f;   // -20 dBFS
        TestEngine().measurements.sweepLevelRight[k] = 1036.2f;  // -30 dBFS
    }
    // With the boxes untouched the range is 0 to -120 dB.
    const DbRange designed = testWindows->Sweep().ChosenRange();
    EXPECT_EQ(designed.topDb, 0.0);
    EXPECT_EQ(designed.bottomDb, -120.0);
    testWindows->Sweep().SpinTopDb->setValue(-10);
    testWindows->Sweep().SpinBottomDb->setValue(-40);
    EXPECT_EQ(testWindows->Sweep().ChosenRange().topDb, -10.0);
    EXPECT_EQ(testWindows->Sweep().ChosenRange().bottomDb, -40.0);
    testWindows->Sweep().ChBoxFollowData->setChecked(true);
    // The stored levels span -20 to -30 dBFS. The range goes 5 dB beyond them at both ends, giving
    // -15 and -35, and the box values of -10 and -40 no longer count while the check box is set.
    const DbRange follows = testWindows->Sweep().ChosenRange();
    EXPECT_EQ(follows.topDb, -15.0);
    EXPECT_EQ(follows.bottomDb, -35.0);
    // On the chart the -20 dBFS curve lies a quarter of the way down.
    testWindows->Sweep().DrawSineSweepLn();
    // The range is 20 dB high and -20 lies 5 dB below its top of -15, so the row is 5 / 20 of the
    // height down. With rows 16 to 403 that is 16 + 387 / 4, about row 113; one row is allowed for
    // rounding.
    EXPECT_NEAR(DbY(3276.7, TestEngine().display.testTop, TestEngine().display.testBottom, follows),
                TestEngine().display.testTop +
                    (TestEngine().display.testBottom - TestEngine().display.testTop) / 4.0,
                1.0);
}

}  // namespace
