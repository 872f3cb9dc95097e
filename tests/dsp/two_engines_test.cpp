// Two engines in one process, each with its own pump thread running the
// generator and the analysis at once: each keeps its own signal, memos and
// counts, and stopping one leaves the other running. Under the thread
// sanitizer any state the two still shared would show as a race.
#include "core/block_pump.h"
#include "core/engine.h"
#include "core/periodic_timer.h"
#include "dsp/pump_steps.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

using namespace tonalyx::dsp;

namespace {

using tonalyx::Engine;

struct Running {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    explicit Running(float hertz) {
        tonalyx::SetStartValues(*engine);
        engine->generator.freqLeft = engine->generator.freqRight = hertz;
        InstallDspPumpSteps(*engine);
        StartPumpTimer(*engine);
    }
    int64_t Blocks() {
        std::lock_guard lock(engine->lock);
        return engine->dsp.generatedBlocks;
    }
};

TEST(TwoEngines, PumpTheirOwnSignalsAtOnceAndStopApart) {
    using namespace std::chrono_literals;
    Running low(1000.0f), high(3000.0f);
    ASSERT_TRUE(WaitUntil([&] { return low.Blocks() >= 5 && high.Blocks() >= 5; }, 20s));

    StopPumpTimer(*low.engine);
    const int64_t lowBlocks = low.Blocks();
    const int64_t highBlocks = high.Blocks();
    ASSERT_TRUE(WaitUntil([&] { return high.Blocks() >= highBlocks + 3; }, 20s));
    StopPumpTimer(*high.engine);
    EXPECT_EQ(low.Blocks(), lowBlocks);  // its pump stopped, the other's did not

    // Each engine's source 1 holds its own tone: 100 and 300 periods per
    // block, a full-scale level at its own frequency and its own memo.
    for (const auto& [run, hertz] : {std::pair{&low, 1000.0}, std::pair{&high, 3000.0}}) {
        const Engine& engine = *run->engine;
        EXPECT_NEAR(engine.levels.left[1], 32767.0, 1.0) << hertz;
        EXPECT_NEAR(engine.levels.right[1], 32767.0, 1.0) << hertz;
        EXPECT_EQ(engine.dsp.sineLeft.freq, hertz);
        // A quarter period in: the sine's first peak.
        const int quarter = static_cast<int>(44100.0 / hertz / 4.0 + 0.5);
        EXPECT_GT(engine.samples.left[1][quarter], 32000) << hertz;
    }
}

}  // namespace
