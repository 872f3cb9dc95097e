// The measurements' UI-thread steps against the block pump running on its own
// 20 ms timer thread (for the thread sanitizer as much as for the counts):
// averaging Start/Stop and drawing while the pump folds blocks in, and sweep
// steps while the pump generates.
#include "measurement_harness.h"

#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "support/wait_until.h"
#include "ui/test_windows.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "support/test_engine.h"

#include <QLineEdit>

#include <chrono>
#include <cmath>
#include <thread>

using namespace tonalyx;
using namespace tonalyx::dsp;

namespace {

class MeasurementThreadTest : public MeasurementTest {
  protected:
    void SetUp() override {
        MeasurementTest::SetUp();
        TestEngine().pumpSteps = PumpSteps{};
        InstallDspPumpSteps(TestEngine());  // the generator alone, no devices
        StartPumpTimer(TestEngine());
    }
    void TearDown() override {
        StopPumpTimer(TestEngine());
        TestEngine().pumpSteps = PumpSteps{};
        MeasurementTest::TearDown();
    }
    // `ms` of the 100 ms refresh steps on this thread, at the window timer's
    // pace (the sleeps are that timer).
    void Refresh(int ms) {
        for (int t = 0; t < ms; t += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            testWindows->RefreshSteps();
        }
    }
};

TEST_F(MeasurementThreadTest, AveragingCountsAboutTenPerSecondWhileTheWindowRedraws) {
    TestEngine().generator.freqLeft = 1000.0f;
    const auto start = std::chrono::steady_clock::now();
    testWindows->Average().StartOrStop();
    Refresh(2000);
    testWindows->Average().StartOrStop();
    // One block per 100 ms of the time that really passed (drawing under a
    // sanitizer makes the 2 s of refresh steps take longer).
    const auto passedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
    const uint32_t count = TestEngine().spectra.averageCount;
    EXPECT_GE(count, static_cast<uint32_t>(passedMs / 100 - 3));
    EXPECT_LE(count, static_cast<uint32_t>(passedMs / 100 + 2));
    EXPECT_GE(testWindows->Average().EditN->text().toUInt(), count - 2);
    Refresh(300);
    {
        std::lock_guard lock(TestEngine().lock);
        EXPECT_EQ(TestEngine().spectra.averageCount,
                  count);  // stopped: nothing more is folded in
    }
    testWindows->Average().StartOrStop();
    Refresh(500);
    testWindows->Average().StartOrStop();
    EXPECT_LE(TestEngine().spectra.averageCount, 8u);  // counted again from 0
}

TEST_F(MeasurementThreadTest, SweepStepsChangeTheFrequenciesTheGeneratorReads) {
    testWindows->Sweep().StartOrStop();
    for (int k = 0; k < 6; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        testWindows->StatusSteps();
    }
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(TestEngine().measurements.sweepCount, 6);
    EXPECT_EQ(TestEngine().measurements.sweepFreqLeft[5], 60.0f);
    // The generator's own level meter followed the frequencies.
    const auto fullScale = [] {
        std::lock_guard lock(TestEngine().lock);
        return std::abs(TestEngine().levels.left[1] - 32767.0f) <= 50.0f;
    };
    EXPECT_TRUE(WaitUntil(fullScale, std::chrono::seconds(5))) << TestEngine().levels.left[1];
}

}  // namespace
