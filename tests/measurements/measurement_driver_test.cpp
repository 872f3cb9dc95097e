// The measurement driver: which measurements a beat steps and in what order,
// one that finishes or is stopped mid-run, one that cannot start, and the
// worker's loop around it; then the window's three measurements fed at once
// on the virtual loopback.
#include "measurement_harness.h"
#include "support/test_engine.h"

#include "core/engine.h"
#include "measurements/measurement_driver.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_menu.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <atomic>
#include <string>
#include <vector>

using namespace tonalyx::ui;

namespace {

using tonalyx::measurements::Beat;
using tonalyx::measurements::DriveUntilFinished;
using tonalyx::measurements::Measurement;
using tonalyx::measurements::MeasurementDriver;
using tonalyx::measurements::Tick;

// A measurement that writes what happens to it into a shared log ("a start",
// "a step 300", "a stop") and finishes by itself after `steps` steps (0:
// never), or at its start when it `refuses`.
class LoggedMeasurement final : public Measurement {
  public:
    LoggedMeasurement(std::string name, Beat pace, std::vector<std::string>& log, int steps = 0,
                      bool refuses = false)
        : name_(std::move(name)), pace_(pace), log_(log), steps_(steps), refuses_(refuses) {}

    Beat Pace() const override { return pace_; }
    void Start(int64_t clockMs) override {
        log_.push_back(name_ + " start " + std::to_string(clockMs));
        taken_ = 0;
        finished_ = refuses_;
    }
    void Step(const Tick& tick) override {
        log_.push_back(name_ + " step " + std::to_string(tick.clockMs));
        if (++taken_ == steps_) finished_ = true;
    }
    bool Finished() const override { return finished_; }
    void Stop() override {
        log_.push_back(name_ + " stop");
        finished_ = true;
    }
    // Ends the run as its window would, without the driver.
    void EndElsewhere() { finished_ = true; }

  private:
    std::string name_;
    Beat pace_;
    std::vector<std::string>& log_;
    int steps_;
    bool refuses_;
    int taken_ = 0;
    bool finished_ = true;  // not started
};

using Log = std::vector<std::string>;

TEST(MeasurementDriver, ABeatStepsItsOwnMeasurementsInTheOrderTheyStarted) {
    Log log;
    LoggedMeasurement sweep("sweep", Beat::Status, log);
    LoggedMeasurement average("average", Beat::Refresh, log);
    LoggedMeasurement localize("localize", Beat::Refresh, log);
    MeasurementDriver driver;
    driver.Run(localize, 0);
    driver.Run(sweep, 0);
    driver.Run(average, 50);
    driver.Step(Beat::Refresh, 100);
    driver.Step(Beat::Look, 105);  // none of them looks
    driver.Step(Beat::Status, 500);
    EXPECT_EQ(log, (Log{"localize start 0", "sweep start 0", "average start 50",
                        "localize step 100", "average step 100", "sweep step 500"}));
    EXPECT_TRUE(driver.Running());
    EXPECT_TRUE(driver.Running(sweep));
}

TEST(MeasurementDriver, OneThatFinishesIsFedNoMoreWhileTheOthersGoOn) {
    Log log;
    LoggedMeasurement shortRun("short", Beat::Refresh, log, 2);
    LoggedMeasurement longRun("long", Beat::Refresh, log, 4);
    MeasurementDriver driver;
    driver.Run(shortRun, 0);
    driver.Run(longRun, 0);
    for (int64_t t = 100; t <= 600; t += 100) driver.Step(Beat::Refresh, t);
    EXPECT_EQ(log, (Log{"short start 0", "long start 0", "short step 100", "long step 100",
                        "short step 200", "long step 200", "long step 300", "long step 400"}));
    EXPECT_FALSE(driver.Running(shortRun));
    EXPECT_FALSE(driver.Running());  // finished runs are not stopped
}

TEST(MeasurementDriver, StopMidRunEndsOneOrAllAndLeavesFinishedOnesAlone) {
    Log log;
    LoggedMeasurement a("a", Beat::Refresh, log);
    LoggedMeasurement b("b", Beat::Status, log);
    LoggedMeasurement c("c", Beat::Refresh, log, 1);
    MeasurementDriver driver;
    for (LoggedMeasurement* m : {&a, &b, &c}) driver.Run(*m, 0);
    driver.Step(Beat::Refresh, 100);  // c finishes
    driver.Stop(a);
    driver.Stop(a);  // once is enough
    driver.Step(Beat::Refresh, 200);
    EXPECT_TRUE(driver.Running(b));
    driver.StopAll();
    driver.Step(Beat::Status, 500);
    EXPECT_EQ(log, (Log{"a start 0", "b start 0", "c start 0", "a step 100", "c step 100", "a stop",
                        "b stop"}));
    EXPECT_FALSE(driver.Running());
}

TEST(MeasurementDriver, OneThatCannotStartOrEndsElsewhereIsNeverStepped) {
    Log log;
    LoggedMeasurement refused("refused", Beat::Refresh, log, 0, true);
    LoggedMeasurement closed("closed", Beat::Refresh, log);
    MeasurementDriver driver;
    driver.Run(refused, 0);
    EXPECT_FALSE(driver.Running(refused));
    driver.Run(closed, 0);
    driver.Step(Beat::Refresh, 100);
    closed.EndElsewhere();  // its window closed it
    driver.Step(Beat::Refresh, 200);
    driver.StopAll();
    EXPECT_EQ(log, (Log{"refused start 0", "closed start 0", "closed step 100"}));
}

TEST(MeasurementDriver, StartingARunningOneStartsItAfreshAndFeedsItOnce) {
    Log log;
    LoggedMeasurement m("m", Beat::Refresh, log, 3);
    MeasurementDriver driver;
    driver.Run(m, 0);
    driver.Step(Beat::Refresh, 100);
    driver.Step(Beat::Refresh, 200);
    driver.Run(m, 250);
    for (int64_t t = 300; t <= 600; t += 100) driver.Step(Beat::Refresh, t);
    EXPECT_EQ(log, (Log{"m start 0", "m step 100", "m step 200", "m start 250", "m step 300",
                        "m step 400", "m step 500"}));
}

TEST(MeasurementDriver, TheWorkersLoopWaitsBeforeEachLookAndEndsWhenAllHaveFinished) {
    Log log;
    LoggedMeasurement looks("looks", Beat::Look, log, 3);
    MeasurementDriver driver;
    driver.Run(looks, 0);
    int waits = 0;
    DriveUntilFinished(driver, [&] {
        ++waits;
        log.push_back("wait");
    });
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(waits, 3);
    for (size_t i = 1; i < log.size(); i += 2) {
        EXPECT_EQ(log[i], "wait");
        EXPECT_EQ(log[i + 1].rfind("looks step ", 0), 0u) << log[i + 1];
    }
}

TEST(MeasurementDriver, TheWorkersLoopStopsEverythingOnceTheStopFlagIsSet) {
    Log log;
    LoggedMeasurement endless("endless", Beat::Look, log);
    LoggedMeasurement other("other", Beat::Look, log);
    MeasurementDriver driver;
    driver.Run(endless, 0);
    driver.Run(other, 0);
    std::atomic<bool> stop{false};
    int waits = 0;
    DriveUntilFinished(
        driver, [&] { stop.store(++waits == 3); }, &stop);
    EXPECT_EQ(waits, 3);
    EXPECT_FALSE(driver.Running());
    // Two looks each, then both stopped in their order, with no third look.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[6], "endless stop");
    EXPECT_EQ(log[7], "other stop");
}

// ---- the window's measurements, several at once ---------------------------------

class DriverOnTheLoopTest : public VirtualEngineTest {
  protected:
    void SetUp() override {
        VirtualEngineTest::SetUp();
        OpenLoop();
        MenuSineSweep(TestEngine(), *testWindows);
        MenuAveraging(*testWindows);
        ASSERT_TRUE(dialogs.questions.isEmpty());
        Run(1000);  // the loop fills
    }
    void TearDown() override {
        testWindows->Sweep().hide();
        testWindows->Average().hide();
        VirtualEngineTest::TearDown();
    }
    MeasurementDriver& Driver() { return testWindows->Driver(); }
};

TEST_F(DriverOnTheLoopTest, SweepAndAveragingRunTogetherAndStopApart) {
    testWindows->Sweep().StartOrStop();
    testWindows->Average().StartOrStop();
    EXPECT_EQ(Run(2000), 4);  // a sweep point every status beat
    // Both sources deliver ten blocks a second to the averaging meanwhile.
    EXPECT_EQ(testWindows->AveragingMeasurement().Count(), 40u);
    EXPECT_EQ(testWindows->Average().EditN->text(), "40");

    // The averaging stopped mid-sweep: the sweep goes on alone.
    testWindows->Average().StartOrStop();
    EXPECT_FALSE(Driver().Running(testWindows->AveragingMeasurement()));
    EXPECT_EQ(Run(1500), 3);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 7);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[6], 70.0f);
    EXPECT_EQ(testWindows->AveragingMeasurement().Count(), 40u);
    EXPECT_EQ(testWindows->Average().EditN->text(), "40");

    // And the sweep stopped: nothing runs, nothing more is stored.
    testWindows->Sweep().StartOrStop();
    EXPECT_FALSE(Driver().Running());
    EXPECT_EQ(Run(1000), 0);
    EXPECT_EQ(TestEngine().measurements.sweepCount, 7);
}

TEST_F(DriverOnTheLoopTest, ASweepThatFinishesLeavesTheAveragingRunning) {
    testWindows->Sweep().SpinStart->setValue(1000);
    testWindows->Sweep().SpinStop->setValue(1200);  // 1000, 1050, ..., 1200: five points
    testWindows->Sweep().StartOrStop();
    testWindows->Average().StartOrStop();
    EXPECT_EQ(Run(3000), 5);
    EXPECT_FALSE(Driver().Running(testWindows->SweepMeasurement()));
    EXPECT_EQ(testWindows->Sweep().BtnStart->text(), "Start");
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[4], 1200.0f);
    EXPECT_TRUE(Driver().Running(testWindows->AveragingMeasurement()));
    const uint32_t counted = testWindows->AveragingMeasurement().Count();
    Run(500);
    EXPECT_EQ(testWindows->AveragingMeasurement().Count(), counted + 10);
}

}  // namespace
