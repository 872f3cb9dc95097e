// The system devices on the PulseAudio loop of scripts/audio-loop (null sink
// "loop", sources "mic1" and "mic2" with channels swapped): listing, and a
// sine played through the pump on its real timer and captured bit-exact.
#include "audio_test_support.h"

#include "audio/audio_backend.h"
#include "audio/audio_io_thread.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "core/state.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

#include "support/pulse_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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

TEST_F(RealPulseLoop, SinePlayedOnLoopComesBackBitExactOnMic1AndSwappedOnMic2) {
    ASSERT_GE(mic1, 0);
    ASSERT_GE(mic2, 0);
    ASSERT_GE(loop, 0);
    OpenOutput(loop);
    ASSERT_TRUE(OutputOpen);
    EXPECT_EQ(GetOutputVolume(), 65535);  // full volume keeps the loop bit-exact
    OpenInput(2, mic1);
    OpenInput(1, mic2);
    ASSERT_TRUE(InputOpen[1] && InputOpen[2]);
    StartPumpTimer();
    // 2.5 s on a quiet machine; a loaded one makes the daemon itself slow,
    // so wait longer rather than fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((LoggedBlocksOf(2).size() < 25 || LoggedBlocksOf(1).size() < 25) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    StopPumpTimer();

    // The first blocks hold the loop's start (silence, then the tone); the
    // last ones must carry the tone at full level, whole and gap-free: each
    // block at the same place in the repeating played block. (On a heavily
    // loaded machine the daemon delivers far slower than real time, hence
    // the modest minimum.)
    for (const int input : {2, 1}) {
        const auto blocks = LoggedBlocksOf(input);
        ASSERT_GE(blocks.size(), 8u) << "input " << input;
        const size_t Checked = std::min<size_t>(blocks.size() - 3, 16);
        const bool swapped = input == 1;
        const int offset =
            ToneOffset(blocks[blocks.size() - Checked]->samples, LogBlockFrames, swapped);
        ASSERT_GE(offset, 0) << "input " << input << ", blocks: " << Describe(blocks);
        for (size_t b = blocks.size() - Checked; b < blocks.size(); ++b)
            EXPECT_EQ(ToneOffset(blocks[b]->samples, LogBlockFrames, swapped), offset)
                << "input " << input << " block " << b;
    }
    EXPECT_NEAR(LevelLeft[2], 32767.0f, 2.0f);
    EXPECT_NEAR(LevelRight[2], 32767.0f, 2.0f);
}

}  // namespace
