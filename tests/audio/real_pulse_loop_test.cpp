// The sound server's devices on the loop of scripts/audio-loop or
// scripts/pipewire-loop (null sink "loop", sources "mic1" and "mic2" with
// channels swapped), on PulseAudio and on PipeWire: listing (the default
// first, following the server's change events; monitors marked; the devices'
// own formats), the formats a stream takes, the per-stream volume, and a sine
// played through the pump on its real timer and captured bit-exact.
#include "audio_test_support.h"

#include "audio/audio_backend.h"
#include "audio/pulse/pulse_wave_devices.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "core/engine.h"

#include <QProcess>

#include "support/pulse_loop.h"
#include "support/wait_until.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

using namespace tonalyx::audio;

namespace {

class RealPulseLoop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsurePulseLoop(); }
    void SetUp() override {
        StartVirtualEngine();
        UseVirtualAudio(TestEngine(), false);
        ListInputDevices(TestEngine());
        ListOutputDevices(TestEngine());
        mic1 = FindPulseDevice(true, "mic1");
        mic2 = FindPulseDevice(true, "mic2");
        loop = FindPulseDevice(false, "loop");
    }
    void TearDown() override {
        StopPumpTimer(TestEngine());
        StopEngine();
    }
    int mic1 = -1, mic2 = -1, loop = -1;
};

TEST_F(RealPulseLoop, ListsTheLoopSinkAndBothSources) {
    ASSERT_GE(mic1, 0);
    ASSERT_GE(mic2, 0);
    ASSERT_GE(loop, 0);
    EXPECT_EQ(TestEngine().devices.inputNames.size(), InputDeviceCountNow(TestEngine()));
    EXPECT_EQ(TestEngine().devices.outputNames.size(), OutputDeviceCountNow(TestEngine()));
    // The loop names its devices; a daemon started before it did says
    // "Remapped Monitor of ..." for both sources.
    EXPECT_TRUE(TestEngine().devices.inputNames[mic1] == "mic1" ||
                TestEngine().devices.inputNames[mic1].startsWith("Remapped"));
    EXPECT_TRUE(TestEngine().devices.inputNames[mic2] == "mic2" ||
                TestEngine().devices.inputNames[mic2].startsWith("Remapped"));
    EXPECT_FALSE(TestEngine().devices.outputNames[loop].isEmpty());
    EXPECT_EQ(TestEngine().devices.inputCaps[mic1 + 1].formats, FormatStereo16AtEveryRate);
    EXPECT_EQ(TestEngine().devices.inputCaps[mic2 + 1].formats, FormatStereo16AtEveryRate);
}

// Runs `pactl` with `arguments`; true when it succeeded.
bool Pactl(const QStringList& arguments) {
    QProcess pactl;
    pactl.setStandardOutputFile(QProcess::nullDevice());
    pactl.start(QStringLiteral("pactl"), arguments);
    return pactl.waitForFinished(10000) && pactl.exitCode() == 0;
}

// What the server's change events and streams bring arrives within this time.
constexpr std::chrono::seconds ServerLimit{5};

// The server's default comes first in the list, and a change of the default
// reaches the list through the server's change events.
TEST_F(RealPulseLoop, TheServersDefaultIsListedFirstAndFollowsItsChanges) {
    PulseWaveDevices& layer = PulseDevices();
    for (const char* source : {"mic2", "mic1"}) {  // mic1 last: the loop's own default
        ASSERT_TRUE(Pactl({"set-default-source", source}));
        EXPECT_TRUE(
            WaitUntil([&] { return layer.InputDeviceIds().value(0) == source; }, ServerLimit))
            << source << " is not first: " << layer.InputDeviceIds().join(' ').toStdString();
        EXPECT_EQ(layer.DefaultInputDevice(), 0);
    }
    EXPECT_EQ(layer.OutputDeviceIds().value(0), "loop");
    EXPECT_EQ(layer.DefaultOutputDevice(), 0);
}

// A sink loaded and unloaded shows in and leaves the lists without polling.
TEST_F(RealPulseLoop, AddedAndRemovedDevicesReachTheLists) {
    PulseWaveDevices& layer = PulseDevices();
    const int sinks = layer.OutputDeviceCount(), sources = layer.InputDeviceCount();
    QProcess load;
    load.start("pactl", {"load-module", "module-null-sink", "sink_name=extra",
                         "sink_properties=device.description=extra"});
    ASSERT_TRUE(load.waitForFinished(10000));
    const QByteArray module = load.readAllStandardOutput().trimmed();
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return layer.OutputDeviceIds().contains("extra"); }, ServerLimit));
    EXPECT_EQ(layer.OutputDeviceCount(), sinks + 1);
    // Its monitor is offered as a recording device, and says what it is.
    EXPECT_TRUE(
        WaitUntil([&] { return layer.InputDeviceIds().contains("extra.monitor"); }, ServerLimit));
    const int monitor = static_cast<int>(layer.InputDeviceIds().indexOf("extra.monitor"));
    EXPECT_TRUE(layer.InputDeviceFormat(monitor).monitor);
    EXPECT_FALSE(layer.InputDeviceFormat(FindPulseDevice(true, "mic1")).monitor);
    ASSERT_TRUE(Pactl({"unload-module", QString::fromLatin1(module)}));
    EXPECT_TRUE(WaitUntil(
        [&] { return layer.OutputDeviceCount() == sinks && layer.InputDeviceCount() == sources; },
        ServerLimit));
}

// The devices' own formats as the server reports them: the loop's sink runs
// at 44100 Hz with two channels (PulseAudio keeps its 16 bits; PipeWire's
// Pulse server calls every device float).
TEST_F(RealPulseLoop, DeviceFormatsComeFromTheServer) {
    ASSERT_GE(loop, 0);
    const DeviceFormat sink = PulseDevices().OutputDeviceFormat(loop);
    EXPECT_EQ(sink.rate, 44100u);
    EXPECT_EQ(sink.channels, 2);
    EXPECT_TRUE(sink.sample == "s16le" || sink.sample == "float32le") << sink.sample.toStdString();
    EXPECT_EQ(PulseDevices().OutputDeviceFormat(99).rate, 0u);
}

// Which formats a stream takes: 1 to 8 channels, 44.1 to 192 kHz, 16, 24
// (packed, and in 32 bits), 32-bit integer and float; others are refused as a
// format the device does not take.
struct StreamFormatCase {
    uint16_t tag, channels, bits, validBits;
    uint32_t rate;
    int expected;
};

class RealPulseFormats : public RealPulseLoop,
                         public ::testing::WithParamInterface<StreamFormatCase> {};

TEST_P(RealPulseFormats, OpensTheFormatsTheLayerOffers) {
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic1, 0);
    const StreamFormatCase c = GetParam();
    WaveFormat format;
    format.formatTag = c.tag;
    format.channels = c.channels;
    format.samplesPerSec = c.rate;
    format.bitsPerSample = c.bits;
    format.validBitsPerSample = c.validBits;
    format.blockAlign = static_cast<uint16_t>(c.channels * c.bits / 8);
    format.avgBytesPerSec = c.rate * format.blockAlign;
    for (const bool input : {false, true}) {
        std::unique_ptr<WaveStream> stream;
        const int result = input ? PulseDevices().OpenInputBuffered(mic1, format, 1000, &stream)
                                 : PulseDevices().OpenOutput(loop, format, &stream);
        EXPECT_EQ(result, c.expected) << (input ? "recording" : "playback");
        EXPECT_EQ(stream != nullptr, c.expected == WaveOk);
        if (stream) stream->Reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealPulseFormats,
                         ::testing::Values(StreamFormatCase{1, 2, 16, 0, 44100, WaveOk},
                                           StreamFormatCase{1, 1, 16, 0, 48000, WaveOk},
                                           StreamFormatCase{1, 8, 16, 0, 96000, WaveOk},
                                           StreamFormatCase{1, 2, 24, 0, 192000, WaveOk},
                                           StreamFormatCase{1, 2, 32, 24, 88200, WaveOk},
                                           StreamFormatCase{1, 6, 32, 0, 44100, WaveOk},
                                           StreamFormatCase{3, 2, 32, 0, 176400, WaveOk},
                                           StreamFormatCase{1, 9, 16, 0, 44100, WaveErrorBadFormat},
                                           StreamFormatCase{1, 2, 12, 0, 44100, WaveErrorBadFormat},
                                           StreamFormatCase{3, 2, 64, 0, 44100, WaveErrorBadFormat},
                                           StreamFormatCase{1, 2, 16, 0, 0, WaveErrorBadFormat}));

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
        OpenOutput(TestEngine(), loop);
        ASSERT_TRUE(TestEngine().devices.outputOpen);
        SetOutputVolume(TestEngine(), volume);
        EXPECT_EQ(GetOutputVolume(TestEngine()), volume);
        CloseOutput(TestEngine());
        OpenOutput(TestEngine(), loop);
        ASSERT_TRUE(TestEngine().devices.outputOpen);
        EXPECT_EQ(GetOutputVolume(TestEngine()), volume) << "after reopening";
        CloseOutput(TestEngine());
    }
}

// The volume is the stream's own: half volume halves the tone that comes
// back, and the device's volume stays where it was.
TEST_F(RealPulseLoop, VolumeActsOnTheStreamNotOnTheDevice) {
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic1, 0);
    auto sinkVolume = [] {
        QProcess pactl;
        pactl.start("pactl", {"get-sink-volume", "loop"});
        pactl.waitForFinished(10000);
        return pactl.readAllStandardOutput();
    };
    const QByteArray before = sinkVolume();
    CaptureLogCount = 0;
    OpenOutput(TestEngine(), loop);
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    SetOutputVolume(TestEngine(), 32768);
    OpenInput(TestEngine(), 2, mic1);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    StartPumpTimer(TestEngine());
    // The first blocks hold the sound queued before the volume was set.
    EXPECT_TRUE(WaitUntil([] { return LoggedBlocksOf(2).size() >= 12; }, ServerLimit));
    StopPumpTimer(TestEngine());
    EXPECT_NEAR(TestEngine().levels.left[2], 32767.0 * 32768.0 / 65535.0, 32767.0 * 0.01);
    EXPECT_NEAR(TestEngine().levels.right[2], 32767.0 * 32768.0 / 65535.0, 32767.0 * 0.01);
    EXPECT_EQ(sinkVolume(), before);
    SetOutputVolume(TestEngine(), 65535);  // kept for the next stream: the loop stays bit-exact
    CloseOutput(TestEngine());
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
    OpenOutput(TestEngine(), loop);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 65535);  // full volume keeps the loop bit-exact
    OpenInput(TestEngine(), 2, mic1);
    OpenInput(TestEngine(), 1, mic2);
    if (!TestEngine().devices.outputOpen || !TestEngine().devices.inputOpen[1] ||
        !TestEngine().devices.inputOpen[2])
        return 0;
    StartPumpTimer(TestEngine());
    // 2.5 s on a quiet machine; a loaded one makes the daemon itself slow,
    // so wait longer rather than fail.
    const auto waitFor = [](size_t count) {
        WaitUntil(
            [&] { return LoggedBlocksOf(2).size() >= count && LoggedBlocksOf(1).size() >= count; },
            std::chrono::seconds(20), std::chrono::milliseconds(20));
    };
    if (midway) {
        waitFor(blocks / 2);
        midway();
    }
    waitFor(blocks);
    const uint64_t gaps = OutputUnderruns(TestEngine());
    StopPumpTimer(TestEngine());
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
        ASSERT_TRUE(TestEngine().devices.outputOpen && TestEngine().devices.inputOpen[1] &&
                    TestEngine().devices.inputOpen[2]);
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
            EXPECT_NEAR(TestEngine().levels.left[2], 32767.0f, 2.0f);
            EXPECT_NEAR(TestEngine().levels.right[2], 32767.0f, 2.0f);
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
    const std::string stall = "kill -STOP " + std::to_string(getpid()) +
                              "; sleep 0.4; kill -CONT " + std::to_string(getpid());
    const uint64_t gaps =
        RunLoop(mic1, mic2, loop, 30, [&] { ASSERT_EQ(std::system(stall.c_str()), 0); });
    ASSERT_TRUE(TestEngine().devices.outputOpen && TestEngine().devices.inputOpen[1] &&
                TestEngine().devices.inputOpen[2]);
    EXPECT_GE(gaps, 1u);
    EXPECT_EQ(TestEngine().samples.inputLostFrames[1], 0);
    EXPECT_EQ(TestEngine().samples.inputLostFrames[2], 0);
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
