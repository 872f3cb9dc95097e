// Listing, opening, polling and closing of the recording inputs and the
// playback device on the virtual devices: hand-over order, refusals, open
// failures and their messages, default device, vanished devices.
#include "audio_test_support.h"
#include "support/test_engine.h"

#include "audio/device_streams.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/engine.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace tonalyx::audio;
using namespace tonalyx;

namespace {

// Records messages like ScriptedDialogs and notes whether the engine's lock was free
// (tried from another thread) when each was shown.
class LockCheckingDialogs : public TestDialogs {
  public:
    void ShowMessage(const QString& text) override {
        const bool free = std::async(std::launch::async, [] {
                              if (!TestEngine().lock.try_lock()) return false;
                              TestEngine().lock.unlock();
                              return true;
                          }).get();
        shownUnderLock += !free;
        ScriptedDialogs::ShowMessage(text);
    }
    int shownUnderLock = 0;
};

class DeviceParts : public ::testing::Test {
  protected:
    void SetUp() override {
        TestEngine().SetDialogs(&dialogs);
        StartVirtualEngine();
    }
    void TearDown() override {
        StopEngine();
        TestEngine().SetDialogs(nullptr);
    }
    // First frame of a logged block, as the clock frame it was captured at
    // (unity path, tone of ToneLeftHz): found from its left samples.
    static bool BlockIsFramesFrom(const LoggedBlock& block, int64_t first) {
        for (int k = 0; k < LogBlockFrames; ++k)
            if (block.samples[2 * k] != ExpectedSine(ToneLeftHz, first + k)) return false;
        return true;
    }
    LockCheckingDialogs dialogs;
};

TEST_F(DeviceParts, ListsFillNamesAndCapsTables) {
    EXPECT_EQ(TestEngine().devices.inputNames,
              QStringList({"Virtual Loopback Recording 1", "Virtual Loopback Recording 2"}));
    EXPECT_EQ(TestEngine().devices.outputNames, QStringList({"Virtual Loopback Playback"}));
    ASSERT_EQ(TestEngine().devices.inputCaps.size(), 3u);  // entry 0 unused
    EXPECT_TRUE(TestEngine().devices.inputCaps[0].name.isEmpty());
    EXPECT_EQ(TestEngine().devices.inputCaps[2].name, "Virtual Loopback Recording 2");
    EXPECT_EQ(TestEngine().devices.inputCaps[2].formats, FormatStereo16At44100);
    EXPECT_EQ(InputDeviceCountNow(TestEngine()), 2);
    EXPECT_EQ(OutputDeviceCountNow(TestEngine()), 1);

    // A device goes: counts follow at once; a new listing shortens the names
    // but the table keeps the old entry (it is never cleared).
    VirtualLoopback().SetDevicesPresent(1, false);
    EXPECT_EQ(InputDeviceCountNow(TestEngine()), 1);
    EXPECT_EQ(OutputDeviceCountNow(TestEngine()), 0);
    ListInputDevices(TestEngine());
    ListOutputDevices(TestEngine());
    EXPECT_EQ(TestEngine().devices.inputNames, QStringList({"Virtual Loopback Recording 1"}));
    EXPECT_TRUE(TestEngine().devices.outputNames.isEmpty());
    EXPECT_EQ(TestEngine().devices.inputCaps.size(), 3u);
}

TEST_F(DeviceParts, OpenInputQueuesBothBuffersAndNamesTheSource) {
    OpenInput(TestEngine(), 2, 1);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(TestEngine().devices.sourceName[2], "Virtual Loopback Recording 2");
    ASSERT_TRUE(TestEngine().inputs[2].stream);
    EXPECT_EQ(TestEngine().inputs[2].stream->captureLength, 8820);
    EXPECT_EQ(TestEngine().format.blockFrames, 4410);
    OpenInput(TestEngine(), 2, 0);  // already open: nothing changes
    EXPECT_EQ(TestEngine().devices.sourceName[2], "Virtual Loopback Recording 2");
    CloseInput(TestEngine(), 2);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(TestEngine().devices.sourceName[2],
              "Virtual Loopback Recording 2");  // kept after closing
    CloseInput(TestEngine(), 2);                // closed: nothing happens
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(DeviceParts, BothBuffersFullAtOneTickAreHandedOnInOrder) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    VirtualLoopback().Advance(2 * LogBlockFrames);  // both buffers fill before a tick comes
    {
        std::lock_guard lock(TestEngine().lock);
        PollInputLocked(TestEngine(), 2);
    }
    EXPECT_EQ(TestEngine().inputs[2].blocksHanded, 2);
    const auto blocks = LoggedBlocksOf(2);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->slot, 0);
    EXPECT_EQ(blocks[1]->slot, 1);
    EXPECT_TRUE(BlockIsFramesFrom(*blocks[0], 0));
    EXPECT_TRUE(BlockIsFramesFrom(*blocks[1], LogBlockFrames));
    // The results of buffer 1 replace those of buffer 0.
    EXPECT_EQ(TestEngine().samples.left[2][7], blocks[1]->samples[14]);
    // Both were queued again: capture goes on.
    VirtualLoopback().Advance(LogBlockFrames);
    BlockPump(TestEngine());
    EXPECT_EQ(LoggedBlocksOf(2).size(), 3u);
}

TEST_F(DeviceParts, BothFullAfterARequeueAreHandedOnInTheOrderTheyFilled) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    VirtualLoopback().Advance(LogBlockFrames);      // buffer 0 full
    BlockPump(TestEngine());                        // ... handed on, queued behind buffer 1
    VirtualLoopback().Advance(2 * LogBlockFrames);  // buffer 1, then buffer 0 fill
    {
        std::lock_guard lock(TestEngine().lock);
        PollInputLocked(TestEngine(), 2);
    }
    EXPECT_EQ(TestEngine().inputs[2].blocksHanded, 3);
    const auto blocks = LoggedBlocksOf(2);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1]->slot, 1);
    EXPECT_EQ(blocks[2]->slot, 0);
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(BlockIsFramesFrom(*blocks[b], b * LogBlockFrames)) << b;
    EXPECT_EQ(TestEngine().samples.left[2][7], blocks[2]->samples[14]);
}

TEST_F(DeviceParts, NoBufferFullHandsNothingOn) {
    const int64_t handedBefore = TestEngine().inputs[2].blocksHanded;
    PollInputLocked(TestEngine(), 2);  // closed
    EXPECT_EQ(TestEngine().inputs[2].blocksHanded, handedBefore);
    OpenInput(TestEngine(), 2, 0);
    VirtualLoopback().Advance(LogBlockFrames - 1);
    std::lock_guard lock(TestEngine().lock);
    PollInputLocked(TestEngine(), 2);
    EXPECT_EQ(TestEngine().inputs[2].blocksHanded, 0);
    EXPECT_EQ(CaptureLogCount.load(), 0);
}

TEST_F(DeviceParts, ReopenedInputStartsAgainWithBufferZero) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    VirtualLoopback().Advance(LogBlockFrames + 1000);
    BlockPump(TestEngine());
    CloseInput(TestEngine(), 2);
    OpenInput(TestEngine(), 2, 0);
    const int64_t reopened = VirtualLoopback().Now();
    VirtualLoopback().Advance(LogBlockFrames);
    BlockPump(TestEngine());
    const auto blocks = LoggedBlocksOf(2);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1]->slot, 0);
    EXPECT_TRUE(BlockIsFramesFrom(*blocks[1], reopened));
}

TEST_F(DeviceParts, BothInputsOnOneDeviceCaptureIndependently) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 1, 0);
    OpenInput(TestEngine(), 2, 0);
    ASSERT_TRUE(TestEngine().devices.inputOpen[1] && TestEngine().devices.inputOpen[2]);
    Ticks(10);
    const auto one = LoggedBlocksOf(1), two = LoggedBlocksOf(2);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 2u);
    for (int b = 0; b < 2; ++b) {
        EXPECT_TRUE(BlockIsFramesFrom(*one[b], b * LogBlockFrames));
        EXPECT_TRUE(BlockIsFramesFrom(*two[b], b * LogBlockFrames));
    }
    // Each input feeds its own source.
    EXPECT_EQ(TestEngine().samples.left[1][3], one[1]->samples[6]);
    EXPECT_EQ(TestEngine().samples.left[2][3], two[1]->samples[6]);
}

// ---- Devices that are not opened, silently ---------------------------------

struct RefusalCase {
    const char* name;
    uint32_t formats;  // of recording device 1
    int device;
};

class InputRefusal : public DeviceParts, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(InputRefusal, IsNotOpenedAndNothingIsShown) {
    const RefusalCase& c = GetParam();
    VirtualLoopback().SetInputFormats(1, c.formats);
    ListInputDevices(TestEngine());
    OpenInput(TestEngine(), 2, c.device);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_TRUE(TestEngine().devices.sourceName[2].isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(TestEngine().devices.inputCaps.size(), 3u);  // nothing written past the table
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, InputRefusal,
    ::testing::Values(RefusalCase{"LesserFormatsOnly", FormatMono16At44100 | FormatStereo16At22050,
                                  1},
                      RefusalCase{"NoFormats", 0, 1},
                      RefusalCase{"NoListEntryChosen", FormatStereo16At44100, -1},
                      RefusalCase{"BeyondTheTable", FormatStereo16At44100, 5},
                      RefusalCase{"FarBeyondTheTable", FormatStereo16At44100, 1000000}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- Open failures: the layer's text, then the code for recording -----------

TEST_F(DeviceParts, FailedInputOpenShowsTextThenCodeWithTheLockReleased) {
    VirtualLoopback().FailNextOpen(WaveErrorBusy);
    OpenInput(TestEngine(), 2, 0);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(dialogs.messages, QStringList({WaveErrorText(WaveErrorBusy), "ErrorCode - 3"}));
    EXPECT_EQ(TestEngine().devices.errorText, WaveErrorText(WaveErrorBusy));
    EXPECT_EQ(dialogs.shownUnderLock, 0);
    OpenInput(TestEngine(), 2, 0);  // the failure left nothing behind
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
}

TEST_F(DeviceParts, InputWhoseDeviceWentAwaySinceListingFailsWithMessages) {
    VirtualLoopback().SetDevicesPresent(1, true);  // the table still holds device 1
    OpenInput(TestEngine(), 2, 1);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(dialogs.messages, QStringList({WaveErrorText(WaveErrorBadDevice), "ErrorCode - 2"}));
    EXPECT_EQ(dialogs.shownUnderLock, 0);
}

TEST_F(DeviceParts, FailedOutputOpenShowsOnlyTheText) {
    VirtualLoopback().FailNextOpen(WaveErrorGeneric);
    OpenOutput(TestEngine(), 0);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(dialogs.messages, QStringList({WaveErrorText(WaveErrorGeneric)}));
    EXPECT_EQ(dialogs.shownUnderLock, 0);
    EXPECT_TRUE(TestEngine().devices.outputDeviceName.isEmpty());
}

// ---- Playback -------------------------------------------------------------------

TEST_F(DeviceParts, OutputMinusOneOpensTheDefaultDevice) {
    OpenOutput(TestEngine(), -1);
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_TRUE(TestEngine().devices.outputDeviceName.isEmpty());
    Ticks(5);
    EXPECT_EQ(Played(0, 1)[0], ExpectedSine(ToneLeftHz, 0));
    EXPECT_EQ(Played(100, 1)[0], ExpectedSine(ToneLeftHz, 100));
}

TEST_F(DeviceParts, OutputOpenTwiceAndCloseTwice) {
    OpenOutput(TestEngine(), 0);
    EXPECT_EQ(TestEngine().devices.outputDeviceName, "Virtual Loopback Playback");
    OpenOutput(TestEngine(), 0);  // already open: nothing, and no busy message
    EXPECT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    CloseOutput(TestEngine());
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    CloseOutput(TestEngine());
    OpenOutput(TestEngine(), 0);  // the device is free again
    EXPECT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

std::vector<int> ReadySlots;
void NoteReadySlot(Engine&, int slot) { ReadySlots.push_back(slot); }

TEST_F(DeviceParts, RefillsAreAnalysedAndPacedByTheDevice) {
    ReadySlots.clear();
    TestEngine().pumpSteps.GeneratorBlockReady = &NoteReadySlot;
    OpenOutput(TestEngine(), 0);  // both slots generated and queued at the open
    EXPECT_EQ(ReadySlots, std::vector<int>({0, 1}));
    TestEngine().levels.left[1] = 0.0f;
    Ticks(4);  // slot 0 not finished yet: nothing refilled or analysed
    EXPECT_EQ(TestEngine().levels.left[1], 0.0f);
    EXPECT_EQ(ReadySlots.size(), 2u);
    Ticks(1);  // 4410 frames played: slot 0 refilled and analysed
    EXPECT_NEAR(TestEngine().levels.left[1], 32767.0f, 2.0f);
    Ticks(10);  // then slot 1, slot 0 again
    EXPECT_EQ(ReadySlots, std::vector<int>({0, 1, 0, 1, 0}));
}

// ---- A device that vanishes while open ---------------------------------------

TEST_F(DeviceParts, VanishedDevicesStopMovingWithoutStallingThePump) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 1, 0);
    OpenInput(TestEngine(), 2, 1);
    Ticks(5);
    ASSERT_EQ(LoggedBlocksOf(2).size(), 1u);
    VirtualLoopback().SetDevicesPresent(1, true);  // recording device 1 goes
    Ticks(20);
    EXPECT_EQ(LoggedBlocksOf(2).size(), 1u);  // input 2 delivers no more
    EXPECT_EQ(LoggedBlocksOf(1).size(), 5u);  // input 1 and the pump go on
    EXPECT_EQ(InputDeviceCountNow(TestEngine()), 1);

    VirtualLoopback().SetDevicesPresent(1, false);  // the playback device goes
    const uint16_t phase = TestEngine().pump.phase;
    Ticks(7);
    EXPECT_EQ(TestEngine().pump.phase, (phase + 7) % 5);
    EXPECT_EQ(Played(VirtualLoopback().Now() - 1, 1)[0], 0);  // silence since

    // What the device watch then does: close them; nothing hangs.
    CloseInput(TestEngine(), 1);
    CloseInput(TestEngine(), 2);
    CloseOutput(TestEngine());
    EXPECT_FALSE(TestEngine().devices.inputOpen[1] || TestEngine().devices.inputOpen[2] ||
                 TestEngine().devices.outputOpen);
    Ticks(5);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace

namespace {

// The pump held up: what the device delivers meanwhile waits in the capture
// backlog, so a stall of 2 s loses nothing and the pump catches up; a stall
// longer than the backlog lasts loses the rest, and the loss is counted.
TEST_F(DeviceParts, StalledPumpCatchesUpAndCountsWhatTheBacklogCouldNotHold) {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    int64_t advanced = 0;
    auto run = [&](int ticks) {
        Ticks(ticks);
        advanced += static_cast<int64_t>(ticks) * TickFrames;
    };
    auto stall = [&](int64_t frames) {
        VirtualLoopback().Advance(frames);
        advanced += frames;
    };
    run(10);
    stall(2 * 44100);
    run(25);  // catching up takes 2 blocks a tick
    {
        std::lock_guard lock(TestEngine().lock);
        EXPECT_EQ(TestEngine().samples.inputLostFrames[2], 0);
    }
    // Every frame so far was handed on, in whole blocks, except the block
    // being filled.
    const int64_t handed = static_cast<int64_t>(LoggedBlocksOf(2).size()) * LogBlockFrames;
    EXPECT_LE(advanced - handed, LogBlockFrames);
    EXPECT_GE(advanced - handed, 0);

    stall(5 * 44100);  // longer than the two buffers and the backlog hold
    run(45);
    int64_t lost = 0;
    {
        std::lock_guard lock(TestEngine().lock);
        lost = TestEngine().samples.inputLostFrames[2];
    }
    // 5 s less the 3 s backlog and the up to two free buffers.
    EXPECT_GE(lost, 5 * 44100 - 3 * 44100 - 2 * LogBlockFrames);
    EXPECT_LE(lost, 5 * 44100 - 3 * 44100);
    const int64_t handedAll = static_cast<int64_t>(LoggedBlocksOf(2).size()) * LogBlockFrames;
    EXPECT_LE(advanced - lost - handedAll, LogBlockFrames);
    EXPECT_GE(advanced - lost - handedAll, 0);
}

}  // namespace

#include "audio/loop_pair.h"

namespace {

struct LoopPairCase {
    const char* playbackId;
    const char* recordingId;
    const char* recordingName;
    bool loops;
};

class LoopPair : public ::testing::TestWithParam<LoopPairCase> {};

// A null source hears nothing, a monitor only its own sink; any other pair
// may be connected by a cable or a routing the program cannot see.
TEST_P(LoopPair, RefusesOnlyPairsThatCanNeverCarrySound) {
    const LoopPairCase& c = GetParam();
    const QString problem =
        LoopPairProblem({c.playbackId, "loop"}, {c.recordingId, c.recordingName});
    EXPECT_EQ(problem.isEmpty(), c.loops) << problem.toStdString();
    if (!c.loops) {
        EXPECT_TRUE(problem.contains(c.recordingName)) << problem.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, LoopPair,
    ::testing::Values(LoopPairCase{"loop", "silence", "Null Input", false},
                      LoopPairCase{"loop", "null", "null input", false},
                      LoopPairCase{"loop", "mic1", "mic1", true},
                      LoopPairCase{"loop", "loop.monitor", "Monitor of loop", true},
                      LoopPairCase{"loop", "hdmi.monitor", "Monitor of HDMI", false},
                      LoopPairCase{"alsa_output.usb", "alsa_input.usb", "USB Audio", true}));

// The virtual devices always loop.
TEST(LoopPairVirtual, TheVirtualDevicesLoop) {
    WaveDeviceLayer& layer = VirtualLoopback();
    for (int input = 0; input < layer.InputDeviceCount(); ++input)
        EXPECT_TRUE(LoopPairProblem(layer, 0, input).isEmpty()) << input;
}

}  // namespace
