// Which blocks a recording receives: capture buffers of an input as PollInput
// hands them on (both buffers of one tick, in order), and the generator's
// blocks while the playback device refills its slots.
#include "core/engine.h"
#include "files/recorder.h"
#include "files/wave_file.h"
#include "recorder_fixture.h"
#include "wave_readers.h"
#include "support/test_engine.h"

#include <deque>

using namespace tonalyx;
using namespace tonalyx::files;

namespace {

// Stand-in for the device layer of one input: the test says which capture
// buffers are full at the next tick; PollInput hands each on as the real one
// does (fill with the next capture pattern, then RecordCaptureBlock, in order).
std::deque<std::vector<int>> g_fullAtTick[3];
int g_captured[3] = {0, 0, 0};  // buffers handed on per input

// Sample j of the k-th buffer that `input` hands on.
int16_t CaptureSample(int input, int block, int j) {
    return static_cast<int16_t>(
        static_cast<uint16_t>((input * 40000 + block * 7919 + j * 3 + 1) & 0xFFFF));
}

void FakePollInput(Engine&, int input) {
    if (g_fullAtTick[input].empty()) return;
    const std::vector<int> full = g_fullAtTick[input].front();
    g_fullAtTick[input].pop_front();
    for (int slot : full) {
        for (int j = 0; j < 8820; ++j)
            TestEngine().samples.captureBuffers[input][slot * 8820 + j] =
                CaptureSample(input, g_captured[input], j);
        ++g_captured[input];
        TestEngine().pumpSteps.RecordCaptureBlock(TestEngine(), input, slot);
    }
}

class CaptureRecordingTest : public RecorderTest {
  protected:
    void SetUp() override {
        RecorderTest::SetUp();
        for (auto& q : g_fullAtTick) q.clear();
        for (int& n : g_captured) n = 0;
        TestEngine().pumpSteps.PollInput = &FakePollInput;
        TestEngine().devices.inputOpen[2] = true;
    }
};

TEST_F(CaptureRecordingTest, InputTwoGetsEveryDeliveredBlockInOrder) {
    // Ticks at which buffers complete: single ones, then both at one tick.
    for (const std::vector<int>& full :
         std::vector<std::vector<int>>{{0}, {}, {1}, {}, {0}, {1, 0}, {}, {1}, {0, 1}}) {
        g_fullAtTick[2].push_back(full);
    }
    // Input 1 delivers too but is not the chosen source.
    g_fullAtTick[1] = {{0}, {1}, {0}};
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    Tick(12);
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Stopped);

    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    const std::vector<int16_t> data = DataSamples(bytes);
    std::vector<int16_t> expected;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8820; ++j) expected.push_back(CaptureSample(2, k, j));
    ASSERT_EQ(g_captured[2], 8);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(U32At(bytes, 40), 8u * 17640);
    EXPECT_EQ(ReadWithSndfile(TestEngine().recorder.file).frames, 8 * 4410);
}

TEST_F(CaptureRecordingTest, OnlyTheChosenInputIsRecorded) {
    struct Case {
        bool in1, in2;
        int expectedBlocks;
    };
    for (const Case& c : {Case{true, false, 2}, Case{false, true, 3}, Case{false, false, 0}}) {
        g_fullAtTick[1] = {{0}, {1}};
        g_fullAtTick[2] = {{0}, {1}, {0}};
        ASSERT_EQ(RecordButtonClick(TestEngine(), false, c.in1, c.in2),
                  RecordClickOutcome::Started);
        Tick(4);
        ASSERT_EQ(RecordButtonClick(TestEngine(), false, c.in1, c.in2),
                  RecordClickOutcome::Stopped);
        EXPECT_EQ(FileBytes(TestEngine().recorder.file).size(), 44 + c.expectedBlocks * 17640)
            << "input 1 " << c.in1 << ", input 2 " << c.in2;
    }
}

// The playback device's refill: for each slot the device has finished, the
// next generator block goes into that slot and the recorder hears of it.
std::deque<std::vector<int>> g_finishedSlots;

void FakeRefillOutput(Engine&) {
    if (!TestEngine().devices.outputOpen || g_finishedSlots.empty()) return;
    const std::vector<int> finished = g_finishedSlots.front();
    g_finishedSlots.pop_front();
    for (int slot : finished) {
        TestEngine().pumpSteps.GenerateBlock(TestEngine(), slot);
        TestEngine().pumpSteps.GeneratorBlockReady(TestEngine(), slot);
    }
}

TEST_F(RecorderTest, GeneratorWithPlaybackGetsEachPlayedBlockOnce) {
    TestEngine().pumpSteps.RefillOutput = &FakeRefillOutput;
    TestEngine().devices.outputOpen = true;
    // The device's own schedule: slots finish at irregular ticks, sometimes
    // both at one tick, never in step with the pump's phase.
    g_finishedSlots = {{}, {},  {0}, {}, {}, {}, {1}, {}, {},  {0, 1}, {}, {},
                       {}, {0}, {},  {}, {}, {}, {1}, {}, {0}, {},     {}, {1}};
    Tick(2);
    const int before = GeneratedBlocks();
    StartGeneratorRecording();
    Tick(30);
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    const int generated = GeneratedBlocks() - before;
    EXPECT_EQ(generated, 8);
    EXPECT_EQ(DataSamples(FileBytes(TestEngine().recorder.file)), PatternBlocks(before, generated));
}

TEST_F(RecorderTest, PlaybackOpenedAndClosedDuringARecording) {
    TestEngine().pumpSteps.RefillOutput = &FakeRefillOutput;
    g_finishedSlots.clear();
    StartGeneratorRecording();
    Tick(10);  // two blocks without playback
    TestEngine().devices.outputOpen = true;
    g_finishedSlots = {{0}, {}, {}, {}, {1}, {}, {}, {}, {}, {0}};
    Tick(10);  // three refills; the pump's phase-0 ticks generate nothing now
    TestEngine().devices.outputOpen = false;
    Tick(10);  // two blocks without playback again
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    EXPECT_EQ(GeneratedBlocks(), 7);
    EXPECT_EQ(DataSamples(FileBytes(TestEngine().recorder.file)), PatternBlocks(0, 7));
}

}  // namespace

namespace {

TEST_F(RecorderTest, RecordStepsTakeTheSlotOfTheChosenSource) {
    for (int j = 0; j < 2 * 8820; ++j) {
        TestEngine().samples.captureBuffers[1][j] = static_cast<int16_t>(j);
        TestEngine().samples.captureBuffers[2][j] = 7;
        TestEngine().samples.genBuffer[j] = static_cast<int16_t>(-j);
    }
    TestEngine().generator.on = true;
    TestEngine().devices.outputOpen = false;
    const PumpSteps& steps = TestEngine().pumpSteps;
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, true, false), RecordClickOutcome::Started);
    steps.RecordCaptureBlock(TestEngine(), 1, 1);  // capture buffer 1 of input 1
    steps.RecordCaptureBlock(TestEngine(), 2, 0);  // input 2 is not recorded: nothing
    steps.AppendRecordBlock(TestEngine(), 0);      // nor is the generator: nothing
    TestEngine().recorder.fromInput1 = false;
    TestEngine().recorder.fromGenerator = true;
    steps.AppendRecordBlock(TestEngine(), 1);      // the generator without playback: slot 0
    steps.RecordCaptureBlock(TestEngine(), 1, 0);  // input 1 no longer chosen: nothing
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, true, false), RecordClickOutcome::Stopped);
    const std::vector<int16_t> data = DataSamples(FileBytes(TestEngine().recorder.file));
    ASSERT_EQ(data.size(), 2u * 8820);
    EXPECT_EQ(data[0], 8820);
    EXPECT_EQ(data[8819], 17639);
    EXPECT_EQ(data[8820], 0);
    EXPECT_EQ(data[8821], -1);
}

}  // namespace
