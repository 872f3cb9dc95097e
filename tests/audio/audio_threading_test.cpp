// The buffer hand-over under real threads: the pump on its 20 ms timer and the
// virtual devices moved by their real-time clock thread. Run under TSan too.
#include "audio_test_support.h"

#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "dsp/generator.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace tonalyx::audio;
using namespace tonalyx::dsp;

namespace {

// Clock frame at which `block` sits in the played history, as a whole and
// exact copy of LogBlockFrames played frames; -1 when it is nowhere.
int64_t PlacedAt(const LoggedBlock& block, const std::vector<int16_t>& played) {
    const int64_t frames = static_cast<int64_t>(played.size() / 2);
    for (int64_t t = 0; t + LogBlockFrames <= frames; ++t) {
        if (std::memcmp(&played[2 * t], block.samples, sizeof(block.samples)) == 0) return t;
    }
    return -1;
}

TEST(AudioThreading, RealTimerAndClockThreadHandOverWholeBlocks) {
    StartVirtualEngine();
    TestEngine().generator.waveSine = false;  // noise: every stretch of the played stream is unique
    TestEngine().generator.waveNoise = true;
    SeedNoise(TestEngine(), 11);
    UseVirtualAudio(TestEngine(), true, VirtualClock::RealTime);
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    StartPumpTimer(TestEngine());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LoggedBlocksOf(2).size() < 12 && std::chrono::steady_clock::now() < deadline) {
        // The UI thread's share meanwhile: volume calls take the engine's lock.
        SetOutputVolume(TestEngine(), 65535);
        EXPECT_EQ(GetOutputVolume(TestEngine()), 65535);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Closing while the pump ticks and the clock thread moves samples.
    CloseInput(TestEngine(), 2);
    CloseOutput(TestEngine());
    EXPECT_FALSE(TestEngine().devices.inputOpen[2] || TestEngine().devices.outputOpen);
    StopPumpTimer(TestEngine());
    UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);  // stops the clock thread

    const auto blocks = LoggedBlocksOf(2);
    ASSERT_GE(blocks.size(), 12u);
    const int64_t now = VirtualLoopback().Now();
    ASSERT_LE(now, PlayedHistory::HistoryFrames);  // the whole run is still held
    const std::vector<int16_t> played = Played(0, static_cast<int>(now));
    // Every block handed on is an exact copy of one stretch of what was
    // played (unity path: nothing torn or half-written), in capture order.
    // Late ticks under load may starve the devices; that only leaves gaps.
    int64_t previous = -LogBlockFrames;
    for (size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b]->slot, static_cast<int>(b % 2)) << b;
        const int64_t at = PlacedAt(*blocks[b], played);
        ASSERT_GE(at, 0) << "block " << b << " is not a played stretch";
        EXPECT_GE(at, previous + LogBlockFrames) << b;
        previous = at;
    }
    StopEngine();
    UseVirtualAudio(TestEngine(), false);
}

}  // namespace
