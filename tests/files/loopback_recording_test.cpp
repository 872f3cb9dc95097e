// Recordings through the real device steps on the virtual loopback devices,
// clock advanced by hand: a recording of input 2 holds exactly the blocks the
// pump handed on, including a tick at which both capture buffers were full;
// a recording of the generator with playback open holds exactly what was played.
#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "files/recorder.h"
#include "files/wave_file.h"
#include "wave_readers.h"
#include "support/test_engine.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::files;

namespace {

constexpr int TickFrames = 882;  // 20 ms at 44100 Hz
constexpr int BlockSamplesCount = 8820;

struct HandedOn {
    int input;
    int slot;
    int tick;
    std::vector<int16_t> samples;
};
std::vector<HandedOn> g_handedOn;
int g_tick = 0;
void (*g_recorderCapture)(Engine&, int, int) = nullptr;

// Sits between PollInput and the recorder: notes each block handed on.
void NoteAndRecord(Engine& engine, int input, int slot) {
    const int16_t* block = &engine.samples.captureBuffers[input][slot * BlockSamplesCount];
    g_handedOn.push_back({input, slot, g_tick, {block, block + BlockSamplesCount}});
    g_recorderCapture(engine, input, slot);
}

class LoopbackRecordingTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = TestEngine().pumpSteps;
        tonalyx::ClearEngine(TestEngine());
        tonalyx::SetStartValues(TestEngine());
        TestEngine().folders.outputFolder = dir_.path();
        TestEngine().generator.freqLeft = 1000.0f;
        TestEngine().generator.freqRight = 500.0f;
        TestEngine().SetDialogs(&dialogs_);
        VirtualLoopback().Restore();
        UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
        TestEngine().pumpSteps = PumpSteps{};
        InstallDspPumpSteps(TestEngine());
        InstallAudioPumpSteps(TestEngine());
        InstallRecorderPumpSteps(TestEngine());
        g_recorderCapture = TestEngine().pumpSteps.RecordCaptureBlock;
        TestEngine().pumpSteps.RecordCaptureBlock = &NoteAndRecord;
        g_handedOn.clear();
        g_tick = 0;
        ListInputDevices(TestEngine());
        ListOutputDevices(TestEngine());
    }
    void TearDown() override {
        FinishRecordingAtClose(TestEngine());
        CloseInput(TestEngine(), 1);
        CloseInput(TestEngine(), 2);
        CloseOutput(TestEngine());
        UseVirtualAudio(TestEngine(), false);
        TestEngine().pumpSteps = saved_;
        TestEngine().SetDialogs(nullptr);
        tonalyx::ClearEngine(TestEngine());
    }
    // One tick after `frames` of the virtual clock.
    void Tick(int frames = TickFrames) {
        VirtualLoopback().Advance(frames);
        ++g_tick;
        BlockPump(TestEngine());
    }

    QTemporaryDir dir_;
    TestDialogs dialogs_;
    PumpSteps saved_;
};

TEST_F(LoopbackRecordingTest, InputTwoHoldsEveryBlockHandedOn) {
    LoopbackPath noisy;  // so that every block differs
    noisy.noiseAmplitude = 3000.0;
    noisy.noiseSeed = 7;
    VirtualLoopback().SetPath(1, noisy);
    OpenInput(TestEngine(), 2, 1);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]) << dialogs_.messages.join("|").toStdString();
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    for (int k = 0; k < 12; ++k) Tick();
    Tick(2 * 4410 + TickFrames);  // a late tick: both buffers are full now
    for (int k = 0; k < 12; ++k) Tick();
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Stopped);

    // The late tick handed on two blocks, buffer 0 and then buffer 1.
    int atLateTick = 0;
    for (const HandedOn& h : g_handedOn) atLateTick += (h.tick == 13);
    EXPECT_EQ(atLateTick, 2);

    std::vector<int16_t> expected;
    for (const HandedOn& h : g_handedOn) {
        EXPECT_EQ(h.input, 2);
        expected.insert(expected.end(), h.samples.begin(), h.samples.end());
    }
    ASSERT_GE(g_handedOn.size(), 6u);
    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    EXPECT_EQ(DataSamples(bytes), expected);
    EXPECT_EQ(U32At(bytes, 40), expected.size() * 2);
    EXPECT_EQ(ReadWithSndfile(TestEngine().recorder.file).frames,
              static_cast<long long>(expected.size() / 2));
}

TEST_F(LoopbackRecordingTest, GeneratorWithPlaybackHoldsWhatWasPlayed) {
    // Frequencies with no whole number of periods per block, so that every
    // block differs and a repeated, missing or reordered block shows.
    TestEngine().generator.freqLeft = 1233.7f;
    TestEngine().generator.freqRight = 611.3f;
    OpenOutput(TestEngine(), 0);
    ASSERT_TRUE(TestEngine().devices.outputOpen) << dialogs_.messages.join("|").toStdString();
    for (int k = 0; k < 7; ++k) Tick();
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Started);
    for (int k = 0; k < 40; ++k) Tick(k % 9 == 4 ? 3 * TickFrames : TickFrames);
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    const int64_t playedUntil = VirtualLoopback().Now();
    const std::vector<int16_t> data = DataSamples(FileBytes(TestEngine().recorder.file));
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(data.size() % BlockSamplesCount, 0u);
    // The recorded blocks are consecutive played blocks, once each, in order:
    // find the first in the played stream and compare the whole run.
    const int blocks = static_cast<int>(data.size() / BlockSamplesCount);
    int64_t start = -1;
    for (int64_t f = 0; f + 4410 <= playedUntil + 3 * 4410 && start < 0; f += 4410) {
        const std::vector<int16_t> played = [&] {
            std::vector<int16_t> v(BlockSamplesCount);
            VirtualLoopback().PlayedFrames(f, 4410, v.data());
            return v;
        }();
        if (std::equal(played.begin(), played.end(), data.begin())) start = f;
    }
    ASSERT_GE(start, 0) << "the first recorded block was never played";
    std::vector<int16_t> played(data.size());
    VirtualLoopback().PlayedFrames(start, blocks * 4410, played.data());
    // Blocks still queued at the stop have not been played yet.
    const int64_t comparable = std::min<int64_t>(blocks * 4410, playedUntil - start);
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + 2 * comparable, data.begin()));
    EXPECT_GE(blocks, 10);
}

TEST_F(LoopbackRecordingTest, GeneratorRecordingStartedBeforePlaybackHoldsEveryPlayedBlock) {
    TestEngine().generator.freqLeft = 1233.7f;
    TestEngine().generator.freqRight = 611.3f;
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Started);
    for (int k = 0; k < 5; ++k) Tick();  // one block recorded without playback
    const int64_t beforePlayback = DataSamples(FileBytes(TestEngine().recorder.file)).size();
    const int64_t openedAt = VirtualLoopback().Now();
    OpenOutput(TestEngine(), 0);
    ASSERT_TRUE(TestEngine().devices.outputOpen) << dialogs_.messages.join("|").toStdString();
    for (int k = 0; k < 30; ++k) Tick();
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    const int64_t playedUntil = VirtualLoopback().Now();
    const std::vector<int16_t> data = DataSamples(FileBytes(TestEngine().recorder.file));
    ASSERT_EQ(beforePlayback, BlockSamplesCount);
    // From the open on, the file holds the played stream from its first
    // frame: the two blocks generated at the open are not missing.
    const int64_t frames = std::min<int64_t>(
        playedUntil - openedAt, static_cast<int64_t>(data.size() - beforePlayback) / 2);
    ASSERT_GE(frames, 5 * 4410);
    std::vector<int16_t> played(2 * frames);
    VirtualLoopback().PlayedFrames(openedAt, static_cast<int>(frames), played.data());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), data.begin() + beforePlayback));
}

}  // namespace

namespace {

// A recording of input 2 across pump stalls: a 1.5 s stall costs nothing
// (the file holds every frame the device delivered); a 5 s stall loses what
// the backlog could not hold, and the stop says how much.
TEST_F(LoopbackRecordingTest, StallsWithinTheBacklogLoseNothingLongerOnesAreReported) {
    OpenInput(TestEngine(), 2, 0);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    for (int k = 0; k < 10; ++k) Tick();
    VirtualLoopback().Advance(66150);  // 1.5 s without a tick
    for (int k = 0; k < 20; ++k) Tick();
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Stopped);
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join("|").toStdString();
    // 10 + 20 ticks and the stall: 1.5 + 0.6 s = 2.1 s = 21 whole blocks.
    EXPECT_EQ(ReadWithSndfile(TestEngine().recorder.file).frames, 21 * 4410);

    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    for (int k = 0; k < 5; ++k) Tick();
    VirtualLoopback().Advance(5 * 44100);  // 5 s without a tick
    for (int k = 0; k < 40; ++k) Tick();
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Stopped);
    ASSERT_EQ(dialogs_.messages.size(), 1);
    // 5 s less the 3 s backlog and what the two buffers still took.
    EXPECT_TRUE(dialogs_.messages[0] == "1.7 s of input was lost while recording" ||
                dialogs_.messages[0] == "1.8 s of input was lost while recording")
        << dialogs_.messages[0].toStdString();
}

// A recording that stops on its own, here at the size limit, after input
// was lost: the stop's message says how much, as a stop by the button does.
TEST_F(LoopbackRecordingTest, StopAtTheSizeLimitAlsoTellsTheLostInput) {
    OpenInput(TestEngine(), 2, 0);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    for (int k = 0; k < 5; ++k) Tick();
    VirtualLoopback().Advance(5 * 44100);  // 5 s without a tick
    for (int k = 0; k < 40; ++k) Tick();
    ASSERT_TRUE(TestEngine().recorder.recording);
    // The file made to look nearly 4 GB long (sparse): the next block
    // cannot be described by the header.
    ASSERT_TRUE(QFile::resize(TestEngine().recorder.file,
                              static_cast<qint64>(44 + MaxWaveDataBytes - 100)));
    for (int k = 0; k < 10 && TestEngine().recorder.recording; ++k) Tick();
    ASSERT_FALSE(TestEngine().recorder.recording);
    const QString message = TakeRecorderMessage(TestEngine());
    const QString stop = "Recording stopped: the file \"" + TestEngine().recorder.file +
                         "\" has reached the largest size a WAVE file can describe (4 GB).";
    EXPECT_TRUE(message == stop + "\r1.7 s of input was lost while recording" ||
                message == stop + "\r1.8 s of input was lost while recording")
        << message.toStdString();
    ASSERT_TRUE(QFile::remove(TestEngine().recorder.file));

    // Without a loss the message is the stop alone.
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    for (int k = 0; k < 10; ++k) Tick();
    ASSERT_TRUE(QFile::resize(TestEngine().recorder.file,
                              static_cast<qint64>(44 + MaxWaveDataBytes - 100)));
    for (int k = 0; k < 10 && TestEngine().recorder.recording; ++k) Tick();
    ASSERT_FALSE(TestEngine().recorder.recording);
    EXPECT_EQ(TakeRecorderMessage(TestEngine()),
              "Recording stopped: the file \"" + TestEngine().recorder.file +
                  "\" has reached the largest size a WAVE file can "
                  "describe (4 GB).");
    ASSERT_TRUE(QFile::remove(TestEngine().recorder.file));
}

}  // namespace
