// The sine sweep procedure and window: the sweep plan, Start/Stop, the close
// question, and what the status timer's steps show.
#include "measurement_harness.h"

#include "core/state.h"
#include "measurements/measurement_ticks.h"
#include "measurements/sine_sweep.h"
#include "measurements/sine_sweep_window.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

struct PlanCase {
    float from;
    float to;
};

class SweepPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SweepPlanTest, StepsByRange) {
    EXPECT_EQ(NextSweepFrequency(GetParam().from), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SweepPlanTest,
                         ::testing::Values(PlanCase{10, 20}, PlanCase{990, 1000},
                                           PlanCase{1000, 1050}, PlanCase{4950, 5000},
                                           PlanCase{5000, 5100}, PlanCase{9900, 10000},
                                           PlanCase{10000, 10200}, PlanCase{19800, 20000},
                                           PlanCase{20000, 0}, PlanCase{25000, 0}));

class SweepTest : public MeasurementTest {
  protected:
    // One status tick with input 2's levels set to a value that names the
    // point, so the tables show which tick stored what.
    bool Tick(int point) {
        LevelLeft[2] = 100.0f + point;
        LevelRight[2] = 200.0f + point;
        return MeasurementStatusSteps();
    }
};

TEST_F(SweepTest, FullSweepStores280PointsThenStopsSilent) {
    WaveTimeScale[1] = 2.0f;
    WaveTimeScale[2] = 0.5f;
    FormSineTest->BtnStartClick();
    EXPECT_EQ(FormSineTest->BtnStart->text(), "Stop");
    EXPECT_EQ(FreqLeft, 10.0f);
    EXPECT_EQ(FreqRight, 10.0f);
    int ticks = 0;
    while (Tick(ticks)) ++ticks;
    EXPECT_EQ(ticks, 280);
    EXPECT_EQ(SweepCount, 280);
    struct Point {
        int index;
        float hz;
    };
    for (const Point p :
         {Point{0, 10}, Point{1, 20}, Point{98, 990}, Point{99, 1000}, Point{100, 1050},
          Point{179, 5000}, Point{229, 10000}, Point{279, 20000}}) {
        EXPECT_EQ(SweepFreqLeft[p.index], p.hz) << p.index;
        EXPECT_EQ(SweepFreqRight[p.index], p.hz) << p.index;
        EXPECT_EQ(SweepLevelLeft[p.index], 100.0f + p.index);
        EXPECT_EQ(SweepLevelRight[p.index], 200.0f + p.index);
    }
    EXPECT_FALSE(SweepRunning);
    EXPECT_EQ(FreqLeft, 0.0f);
    EXPECT_EQ(FreqRight, 0.0f);
    EXPECT_EQ(WaveTimeScale[1], 10.0f);
    EXPECT_EQ(WaveTimeScale[2], 10.0f);
    // The caption returns on the tick of the last point.
    EXPECT_EQ(FormSineTest->BtnStart->text(), "Start");
    EXPECT_EQ(FormSineTest->EditFrequency->text(), "20000");
    EXPECT_EQ(FormSineTest->ProgressSweep->value(), 280);
    EXPECT_EQ(FormSineTest->ProgressSweep->maximum(), 280);
}

TEST_F(SweepTest, StatusStepShowsTheFrequencyBeingStored) {
    FormSineTest->BtnStartClick();
    for (int point = 0; point < 3; ++point) Tick(point);
    EXPECT_EQ(FormSineTest->EditFrequency->text(), "30");
    EXPECT_EQ(FreqLeft, 40.0f);
    EXPECT_EQ(FormSineTest->ProgressSweep->value(), 3);
}

TEST_F(SweepTest, StopAfterThreeTicksKeepsThreePointsAndRestoresTheGenerator) {
    WaveTimeScale[1] = WaveTimeScale[2] = 1.0f;
    FormSineTest->BtnStartClick();
    for (int point = 0; point < 3; ++point) EXPECT_TRUE(Tick(point));
    FormSineTest->BtnStartClick();
    EXPECT_FALSE(SweepRunning);
    EXPECT_EQ(SweepCount, 3);
    EXPECT_EQ(SweepFreqLeft[0], 10.0f);
    EXPECT_EQ(SweepFreqLeft[1], 20.0f);
    EXPECT_EQ(SweepFreqLeft[2], 30.0f);
    EXPECT_EQ(FreqLeft, 10.0f);
    EXPECT_EQ(FreqRight, 20.0f);
    EXPECT_EQ(WaveTimeScale[1], 10.0f);
    EXPECT_EQ(WaveTimeScale[2], 10.0f);
    EXPECT_EQ(FormSineTest->BtnStart->text(), "Start");
    EXPECT_FALSE(MeasurementStatusSteps());
    EXPECT_EQ(SweepCount, 3);
}

TEST_F(SweepTest, StartAgainOverwritesFromIndexZero) {
    FormSineTest->BtnStartClick();
    for (int point = 0; point < 5; ++point) Tick(point);
    FormSineTest->BtnStartClick();
    FormSineTest->BtnStartClick();
    EXPECT_EQ(SweepCount, 0);
    EXPECT_FALSE(TestTimeStamp.isEmpty());
    Tick(50);
    EXPECT_EQ(SweepCount, 1);
    EXPECT_EQ(SweepLevelLeft[0], 150.0f);
    EXPECT_EQ(SweepLevelLeft[1], 101.0f);  // stale entries stay until overwritten
    EXPECT_EQ(FreqLeft, 20.0f);
}

TEST_F(SweepTest, AnsweringNoToTheCloseQuestionLosesNoPoint) {
    FormSineTest->show();
    FormSineTest->BtnStartClick();
    for (int point = 0; point < 4; ++point) Tick(point);
    dialogs.answers.push_back(false);
    EXPECT_FALSE(FormSineTest->close());
    ASSERT_EQ(dialogs.questions, QStringList{"Are you sure you want to interrupt test?"});
    EXPECT_TRUE(FormSineTest->isVisible());
    EXPECT_TRUE(SweepRunning);
    EXPECT_EQ(FreqLeft, 50.0f);
    for (int point = 4; point < 7; ++point) Tick(point);
    EXPECT_EQ(SweepCount, 7);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(SweepFreqLeft[k], 10.0f * (k + 1)) << k;
        EXPECT_EQ(SweepLevelLeft[k], 100.0f + k) << k;
    }

    dialogs.answers.push_back(true);
    WaveTimeScale[1] = 2.0f;
    EXPECT_TRUE(FormSineTest->close());
    EXPECT_FALSE(FormSineTest->isVisible());
    EXPECT_FALSE(SweepRunning);
    EXPECT_EQ(FreqLeft, 10.0f);
    EXPECT_EQ(FreqRight, 20.0f);
    EXPECT_EQ(WaveTimeScale[1], 2.0f);  // the close path leaves the time scales
    EXPECT_EQ(FormSineTest->BtnStart->text(), "Start");
}

TEST_F(SweepTest, ClosingWithoutASweepAsksNothingAndResetsTheGenerator) {
    FormSineTest->show();
    FreqLeft = 440.0f;
    FreqRight = 880.0f;
    EXPECT_TRUE(FormSineTest->close());
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(FreqLeft, 10.0f);
    EXPECT_EQ(FreqRight, 20.0f);
}

TEST_F(SweepTest, ShowingTheWindowSetsTheTimeStampAndDrawsThePlot) {
    TestTimeStamp.clear();
    FormSineTest->show();
    EXPECT_FALSE(TestTimeStamp.isEmpty());
    EXPECT_EQ(FormSineTest->SweepBitmap.size(), QSize(673, 428));
    EXPECT_EQ(TestLeft, 25);
    EXPECT_EQ(TestRight, 657);
    EXPECT_EQ(TestTop, 16);
    EXPECT_EQ(TestBottom, 403);
    FormSineTest->hide();
}

}  // namespace
