// The pump thread generating and analysing while the UI thread takes
// snapshots under the engine's lock, as the display refresh does.
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "dsp/pump_steps.h"
#include "dsp/snapshot.h"
#include "dsp/spectrum.h"

#include "dsp_fixture.h"

#include <chrono>
#include <thread>

using namespace tonalyx::dsp;
using namespace tonalyx;

namespace {

TEST_F(DspTest, SnapshotsNeverMixBlocksWhileThePumpRuns) {
    const PumpSteps saved = engine.pumpSteps;
    InstallDspPumpSteps(engine);
    engine.generator.freqLeft = 1005.0f;  // each block starts half a period on from the last
    engine.generator.freqRight = 2000.0f;
    StartPumpTimer(engine);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(450);
    int refreshes = 0;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(engine.lock);
            BuildBinTable(engine);
            TakeSnapshotLocked(engine, 1);
            MarkToneBinsLocked(engine);
            // Under the lock the snapshot is exactly the live block and the
            // marked levels are the ones measured on it.
            for (int n = 0; n < engine.format.blockFrames; ++n)
                ASSERT_EQ(engine.samples.shownLeft[1][n], engine.samples.left[1][n]);
            ASSERT_EQ(engine.spectra.shownLeft[1][93], engine.levels.left[1]);
            ASSERT_EQ(engine.spectra.shownRight[1][186], engine.levels.right[1]);
        }
        ++refreshes;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    StopPumpTimer(engine);
    engine.pumpSteps = saved;
    EXPECT_GT(refreshes, 10);
    EXPECT_NEAR(engine.levels.left[1], 32767.0, 0.1);  // the pump did generate and measure
    EXPECT_NEAR(engine.levels.right[1], 32766.9, 0.1);
}

}  // namespace
