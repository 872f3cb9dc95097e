// The system devices on the PulseAudio loop of scripts/audio-loop (null sink
// "loop", sources "mic1" and "mic2" with channels swapped): listing, and a
// sine played through the pump on its real timer and captured bit-exact.
#include "audio_test_support.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "core/state.h"

#include <QProcess>

#include "support/pulse_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

class RealPulseLoop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsurePulseLoop(); }
    void SetUp() override {
        StartVirtualEngine();
        UseVirtualAudio(false);
        ListInputDevices();
        ListOutputDevices();
        mic1 = FindPulseDevice(true, "mic1");
        mic2 = FindPulseDevice(true, "mic2");
        loop = FindPulseDevice(false, "loop");
    }
    void TearDown() override {
        StopPumpTimer();
        StopEngine();
    }
    int mic1 = -1, mic2 = -1, loop = -1;
};

TEST_F(RealPulseLoop, ListsTheLoopSinkAndBothSources) {
    ASSERT_GE(mic1, 0);
    ASSERT_GE(mic2, 0);
    ASSERT_GE(loop, 0);
    EXPECT_EQ(InputDeviceNames.size(), InputDeviceCountNow());
    EXPECT_EQ(OutputDeviceNames.size(), OutputDeviceCountNow());
    // The loop names its devices; a daemon started before it did says
    // "Remapped Monitor of ..." for both sources.
    EXPECT_TRUE(InputDeviceNames[mic1] == "mic1" || InputDeviceNames[mic1].startsWith("Remapped"));
    EXPECT_TRUE(InputDeviceNames[mic2] == "mic2" || InputDeviceNames[mic2].startsWith("Remapped"));
    EXPECT_FALSE(OutputDeviceNames[loop].isEmpty());
    EXPECT_EQ(InputCaps[mic1 + 1].formats, FormatStereo16At44100);
    EXPECT_EQ(InputCaps[mic2 + 1].formats, FormatStereo16At44100);
}

// Offset o at which `samples` (interleaved, `frames` long) continues the
// generator's periodic tones, channels swapped or not; -1 when none fits.
int ToneOffset(const int16_t* samples, int frames, bool swapped) {
    const double left = swapped ? ToneRightHz : ToneLeftHz;
    const double right = swapped ? ToneLeftHz : ToneRightHz;
    for (int o = 0; o < LogBlockFrames; ++o) {
        bool match = true;
        for (int k = 0; k < frames && match; ++k)
            match = samples[2 * k] == ExpectedSine(left, o + k) &&
                    samples[2 * k + 1] == ExpectedSine(right, o + k);
        if (match) return o;
    }
    return -1;
}

// Per block: peak level and number of silent frames, for failure messages.
std::string Describe(const std::vector<const LoggedBlock*>& blocks) {
    std::string text;
    for (const LoggedBlock* block : blocks) {
        int peak = 0, silent = 0;
        for (int k = 0; k < LogBlockFrames; ++k) {
            peak = std::max({peak, std::abs(int{block->samples[2 * k]}),
                             std::abs(int{block->samples[2 * k + 1]})});
            silent += block->samples[2 * k] == 0 && block->samples[2 * k + 1] == 0;
        }
        text += "[" + std::to_string(peak) + " " + std::to_string(silent) + "]";
    }
    if (!blocks.empty()) {
        text += " last block starts";
        for (int k = 0; k < 12; ++k) text += " " + std::to_string(blocks.back()->samples[k]);
    }
    return text;
}

// A new system stream starts at full volume; the device layer keeps each
// playback device's last volume and gives it to the reopened stream.
TEST_F(RealPulseLoop, PlaybackVolumeIsKeptAcrossCloseAndReopen) {
    ASSERT_GE(loop, 0);
    for (const int32_t volume : {0, 1234, 65535}) {  // full volume last: the loop stays bit-exact
        OpenOutput(loop);
        ASSERT_TRUE(OutputOpen);
        SetOutputVolume(volume);
        EXPECT_EQ(GetOutputVolume(), volume);
        CloseOutput();
        OpenOutput(loop);
        ASSERT_TRUE(OutputOpen);
        EXPECT_EQ(GetOutputVolume(), volume) << "after reopening";
        CloseOutput();
    }
}

// The offset at which every block of `blocks` from `first` on continues the
// tone (channels swapped or not), or -1 when they do not all share one.
int CommonOffset(const std::vector<const LoggedBlock*>& blocks, size_t first, bool swapped) {
    if (first >= blocks.size()) return -1;
    const int offset = ToneOffset(blocks[first]->samples, LogBlockFrames, swapped);
    for (size_t b = first + 1; b < blocks.size() && offset >= 0; ++b)
        if (ToneOffset(blocks[b]->samples, LogBlockFrames, swapped) != offset) return -1;
    return offset;
}

// Plays the tone on the loop and captures it on both microphones with the
// pump on its real timer until each input has handed on `blocks` blocks
// (mic2 as input 1, mic1 as input 2). `midway`, when given, runs once each
// input has handed on half of them. Returns the gaps the playback counted.
uint64_t RunLoop(int mic1, int mic2, int loop, size_t blocks,
                 const std::function<void()>& midway = {}) {
    CaptureLogCount = 0;
    OpenOutput(loop);
    EXPECT_EQ(GetOutputVolume(), 65535);  // full volume keeps the loop bit-exact
    OpenInput(2, mic1);
    OpenInput(1, mic2);
    if (!OutputOpen || !InputOpen[1] || !InputOpen[2]) return 0;
    StartPumpTimer();
    // 2.5 s on a quiet machine; a loaded one makes the daemon itself slow,
    // so wait longer rather than fail.
    const auto waitFor = [](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((LoggedBlocksOf(2).size() < count || LoggedBlocksOf(1).size() < count) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    if (midway) {
        waitFor(blocks / 2);
        midway();
    }
    waitFor(blocks);
    const uint64_t gaps = OutputUnderruns();
    StopPumpTimer();
    return gaps;
}

TEST_F(RealPulseLoop, SinePlayedOnLoopComesBackBitExactOnMic1AndSwappedOnMic2) {
    ASSERT_GE(mic1, 0);
    ASSERT_GE(mic2, 0);
    ASSERT_GE(loop, 0);
    // The first blocks hold the loop's start (silence, then the tone); the
    // last ones must carry the tone at full level, whole and gap-free: each
    // block at the same place in the repeating played block. (On a heavily
    // loaded machine the daemon delivers far slower than real time, hence
    // the modest minimum.) A machine that holds this process up for longer
    // than the playback buffer lasts puts a gap into the sound; the stream
    // counts it, and the run is made again. A jump in the tone with no gap
    // counted is a fault.
    constexpr int Attempts = 3;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        const uint64_t gaps = RunLoop(mic1, mic2, loop, 25);
        ASSERT_TRUE(OutputOpen && InputOpen[1] && InputOpen[2]);
        bool whole = true;
        for (const int input : {2, 1}) {
            const auto blocks = LoggedBlocksOf(input);
            ASSERT_GE(blocks.size(), 8u) << "input " << input;
            const size_t first = blocks.size() - std::min<size_t>(blocks.size() - 3, 16);
            const bool swapped = input == 1;
            ASSERT_GE(ToneOffset(blocks[first]->samples, LogBlockFrames, swapped), 0)
                << "input " << input << ", blocks: " << Describe(blocks);
            if (CommonOffset(blocks, first, swapped) < 0) {
                whole = false;
                EXPECT_GT(gaps, 0u) << "input " << input << ": the tone jumped with no gap "
                                    << "counted in the playback; blocks: " << Describe(blocks);
            }
        }
        if (whole) {
            EXPECT_NEAR(LevelLeft[2], 32767.0f, 2.0f);
            EXPECT_NEAR(LevelRight[2], 32767.0f, 2.0f);
            return;
        }
        std::printf("attempt %d: %llu playback gap(s) counted; running again\n", attempt,
                    static_cast<unsigned long long>(gaps));
        StopEngine();
        SetUp();
    }
    FAIL() << "the machine put a gap into the playback in each of " << Attempts << " runs";
}

// The whole process held up for 0.4 s, longer than the playback stream's
// buffer: the server runs out of sound and plays silence. The stream counts
// that gap; the capture loses nothing (its backlog holds the stall), and the
// tone comes back whole, at the place in the block the gap moved it to.
// Every jump of that place is a gap counted (a busy machine may add one of
// its own, counted too).
TEST_F(RealPulseLoop, AStallLongerThanThePlaybackBufferIsCountedAsAGap) {
    ASSERT_GE(mic1, 0);
    ASSERT_GE(mic2, 0);
    ASSERT_GE(loop, 0);
    const std::string stall = "kill -STOP " + std::to_string(getpid()) + "; sleep 0.4; kill -CONT " +
                              std::to_string(getpid());
    const uint64_t gaps = RunLoop(mic1, mic2, loop, 30, [&] {
        ASSERT_EQ(std::system(stall.c_str()), 0);
    });
    ASSERT_TRUE(OutputOpen && InputOpen[1] && InputOpen[2]);
    EXPECT_GE(gaps, 1u);
    EXPECT_EQ(InputLostFrames[1], 0);
    EXPECT_EQ(InputLostFrames[2], 0);
    const auto blocks = LoggedBlocksOf(2);
    ASSERT_GE(blocks.size(), 30u);
    uint64_t jumps = 0;
    int offset = -1;
    for (const LoggedBlock* block : blocks) {
        const int now = ToneOffset(block->samples, LogBlockFrames, false);
        if (now < 0) continue;  // the loop's start, or a block the gap cut
        jumps += offset >= 0 && now != offset;
        offset = now;
    }
    EXPECT_LE(jumps, gaps) << Describe(blocks);
    EXPECT_GE(CommonOffset(blocks, blocks.size() - 8, false), 0) << Describe(blocks);
}

}  // namespace
