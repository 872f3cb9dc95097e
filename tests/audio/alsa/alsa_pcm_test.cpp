// The ALSA room on PCMs of a private configuration (alsa_test_config.h), no
// sound card: what each PCM takes, read from its hardware parameters; a
// format the PCM refuses and a busy card, each in words that say what to do;
// xruns made by a stall longer than the buffer, counted and recovered in
// both directions; a gap the I/O thread bridges with silence, counted; what
// is played reaching the PCM sample for sample, at full and half volume.
#include "alsa_test_config.h"

#include "audio/alsa/alsa_pcm_io.h"
#include "audio/alsa/alsa_streams.h"
#include "audio/alsa/alsa_thread_priority.h"
#include "audio/alsa/alsa_wave_devices.h"
#include "report/duplex_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace tonalyx::audio;
using namespace tonalyx::report;
using namespace tonalyx;

namespace {

AlsaTestConfig& Config() {
    static AlsaTestConfig config = UseAlsaTestConfig();
    return config;
}

// The device number of `pcm` in one direction, or -1.
int Device(bool playback, const QString& pcm) {
    AlsaWaveDevices& layer = AlsaDevices();
    return static_cast<int>(
        (playback ? layer.OutputDeviceIds() : layer.InputDeviceIds()).indexOf(pcm));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

WaveFormat Format(uint32_t rate, uint16_t channels = 2, uint16_t bits = 16, uint16_t tag = 1) {
    WaveFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

class AlsaRoom : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { Config(); }
};

struct ListedCase {
    const char* pcm;
    const char* name;   // as the layer lists it
    const char* takes;  // DeviceDetail, from the hardware parameters
    uint32_t formats;   // the live format's bits: 16-bit stereo at the rates it takes
};

class AlsaListing : public AlsaRoom, public ::testing::WithParamInterface<ListedCase> {};

TEST_P(AlsaListing, NamesThePcmAndWhatItsHardwareParametersTake) {
    const ListedCase& c = GetParam();
    for (const bool playback : {true, false}) {
        const int d = Device(playback, QLatin1String(c.pcm));
        ASSERT_GE(d, 0) << c.pcm << (playback ? " playback" : " capture");
        AlsaWaveDevices& layer = AlsaDevices();
        const DeviceCaps caps = playback ? layer.OutputDeviceCaps(d) : layer.InputDeviceCaps(d);
        EXPECT_EQ(caps.name, QLatin1String(c.name));
        EXPECT_EQ(caps.formats, c.formats);
        EXPECT_EQ(layer.DeviceDetail(playback, d), QLatin1String(c.takes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    TestPcms, AlsaListing,
    ::testing::Values(
        ListedCase{"tonalyx_clocked48", "ALSA: tonalyx_clocked48 Test clock 48000",
                   "takes 48000 Hz (48000), 2 channels, S16_LE", FormatStereo16At48000},
        ListedCase{"tonalyx_clocked44", "ALSA: tonalyx_clocked44 Test clock 44100",
                   "takes 44100 Hz (44100), 2 channels, S16_LE", FormatStereo16At44100},
        ListedCase{
            "tonalyx_null", "ALSA: tonalyx_null Test null",
            "takes 1-4294967295 Hz (8000 11025 16000 22050 32000 44100 48000 88200 96000 176400 "
            "192000), 1-1073741823 channels, S16_LE S24_LE S32_LE FLOAT_LE",
            FormatStereo16AtEveryRate},
        ListedCase{"tonalyx_busy", "ALSA: tonalyx_busy Test busy card (busy)",
                   "not opened: the card is held by a sound server: stop it (systemctl --user "
                   "stop pipewire "
                   "pipewire-pulse wireplumber / pulseaudio) or use the 'pulse' or 'pipewire' PCM",
                   0}),
    [](const ::testing::TestParamInfo<ListedCase>& testCase) {
        return std::string(testCase.param.pcm);
    });

TEST_F(AlsaRoom, NumbersStayAndTheSystemCountsAsRunning) {
    const QStringList first = AlsaDevices().OutputDeviceIds();
    EXPECT_EQ(AlsaDevices().OutputDeviceIds(), first);
    EXPECT_TRUE(first.contains(QStringLiteral("tonalyx_file")));
    EXPECT_TRUE(AlsaAbsentReason().isEmpty()) << AlsaAbsentReason().toStdString();
    // One rate, one channel count, one format: the PCM runs at that.
    const DeviceFormat own = AlsaDevices().OutputDeviceFormat(Device(true, "tonalyx_clocked48"));
    EXPECT_EQ(own.rate, 48000u);
    EXPECT_EQ(own.channels, 2);
    EXPECT_EQ(own.sample, QStringLiteral("S16_LE"));
}

// A list looked at again opens no PCM: not the ones it probed, not one the
// program holds open. A PCM added to the configuration between two looks
// is probed and listed; one that leaves it stays listed under its number,
// marked absent, and comes back when it returns.
TEST_F(AlsaRoom, TheListProbesOncePerPcmAndFollowsTheConfiguration) {
    const QString added = QStringLiteral("tonalyx_added");
    const QString addedPcm = QStringLiteral(
        "pcm.tonalyx_added { type tonalyx_clocked rate 44100 hint { show on description \"Test "
        "added\" } }\n");
    AlsaWaveDevices layer;  // a run of its own
    const unsigned before48 = ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked48"));
    const QStringList outputs = layer.OutputDeviceIds();
    const QStringList inputs = layer.InputDeviceIds();
    const unsigned probed48 = ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked48"));
    const unsigned probed44 = ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked44"));
    const unsigned probedBusy = ClockedTestPcmOpens(QStringLiteral("tonalyx_busy"));
    EXPECT_EQ(probed48, before48 + 2);  // once per direction

    // Every look the window and the commands take, again.
    const int d44 = static_cast<int>(outputs.indexOf(QStringLiteral("tonalyx_clocked44")));
    ASSERT_GE(d44, 0);
    std::unique_ptr<WaveStream> held;
    ASSERT_EQ(layer.OpenOutput(d44, Format(44100), &held), WaveOk);
    const unsigned heldOpens44 = ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked44"));
    EXPECT_EQ(heldOpens44, probed44 + 1);  // the stream's own
    for (int look = 0; look < 3; ++look) {
        EXPECT_EQ(layer.OutputDeviceIds(), outputs);
        EXPECT_EQ(layer.InputDeviceIds(), inputs);
        for (int d = 0; d < outputs.size(); ++d) {
            layer.OutputDeviceCaps(d);
            layer.DeviceDetail(true, d);
            layer.OutputDeviceFormat(d);
        }
        EXPECT_TRUE(layer.AnyUsable());
    }
    EXPECT_EQ(ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked48")), probed48);
    EXPECT_EQ(ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked44")), heldOpens44);
    // The busy card too: it stays "(busy)" instead of being asked at every look.
    EXPECT_EQ(ClockedTestPcmOpens(QStringLiteral("tonalyx_busy")), probedBusy);
    EXPECT_EQ(layer.OutputDeviceIds().indexOf(added), -1);

    // Added: probed (once per direction) and listed after the others; the
    // PCMs already listed, the held one among them, are not opened again.
    SetAlsaTestConfigExtra(Config(), addedPcm);
    const QStringList grown = layer.OutputDeviceIds();
    ASSERT_EQ(grown.size(), outputs.size() + 1);
    EXPECT_EQ(grown.mid(0, outputs.size()), outputs);
    const int addedDevice = static_cast<int>(grown.indexOf(added));
    EXPECT_EQ(addedDevice, outputs.size());
    EXPECT_EQ(layer.OutputDeviceCaps(addedDevice).name,
              QStringLiteral("ALSA: tonalyx_added Test added"));
    EXPECT_EQ(layer.OutputDeviceCaps(addedDevice).formats, FormatStereo16At44100);
    EXPECT_EQ(layer.InputDeviceIds().indexOf(added), inputs.size());
    EXPECT_EQ(ClockedTestPcmOpens(added), 2u);
    EXPECT_EQ(ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked48")), probed48);
    EXPECT_EQ(ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked44")), heldOpens44);

    // Gone: absent under its number, not opened, and opening it refused.
    SetAlsaTestConfigExtra(Config(), {});
    EXPECT_EQ(layer.OutputDeviceIds(), grown);
    EXPECT_EQ(layer.OutputDeviceCaps(addedDevice).name,
              QStringLiteral("ALSA: tonalyx_added Test added (absent)"));
    EXPECT_EQ(layer.OutputDeviceCaps(addedDevice).formats, 0u);
    std::unique_ptr<WaveStream> gone;
    EXPECT_EQ(layer.OpenOutput(addedDevice, Format(44100), &gone), WaveErrorBadDevice);
    EXPECT_EQ(ClockedTestPcmOpens(added), 2u);

    // Back: probed again, present under the same number.
    SetAlsaTestConfigExtra(Config(), addedPcm);
    EXPECT_EQ(layer.OutputDeviceIds(), grown);
    EXPECT_EQ(layer.OutputDeviceCaps(addedDevice).name,
              QStringLiteral("ALSA: tonalyx_added Test added"));
    EXPECT_EQ(ClockedTestPcmOpens(added), 4u);
    EXPECT_EQ(ClockedTestPcmOpens(QStringLiteral("tonalyx_clocked44")), heldOpens44);
    SetAlsaTestConfigExtra(Config(), {});
}

// A configuration where nothing but "null" opens: ALSA is not listed, and
// `devices --verbose` says why.
TEST_F(AlsaRoom, NothingButNullOpensMeansAbsentWithTheReason) {
    const QString onlyNull = Config().folder + QStringLiteral("/only-null.conf");
    QFile file(onlyNull);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pcm.null { type null hint { show on description \"Null\" } }\n");
    file.close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALSA_CONFIG_PATH"), onlyNull);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"),
                  {QStringLiteral("devices"), QStringLiteral("--verbose")});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral(
        "alsa: not listed: no ALSA PCM but 'null' opens (no sound card, and no PCM of the "
        "configuration answers)")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("ALSA (--backend alsa)"))) << out.toStdString();
}

struct ProgramRun {
    QString out, err;
    int status = -1;
};

// The program run with `arguments` on the test configuration; with
// `refuseRealtime`, as a user without real-time permission (RLIMIT_RTPRIO 0,
// and no CAP_SYS_NICE even as root).
ProgramRun RunProgramFully(const QStringList& arguments, bool refuseRealtime) {
    QProcess program;
    if (refuseRealtime)
        program.setChildProcessModifier([] {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_RTPRIO, &none);
            prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);  // fails harmlessly unless root
        });
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    program.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"), arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    return {QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError()), program.exitCode()};
}

// Its standard output.
QString RunProgram(const QStringList& arguments, bool refuseRealtime) {
    return RunProgramFully(arguments, refuseRealtime).out;
}

// The threads of this process that run under SCHED_FIFO.
int RealtimeThreads() {
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sched_getscheduler(task.toInt()) == SCHED_FIFO) ++count;
    return count;
}

// Refused, the I/O threads run at normal priority and say so once: in
// `devices --verbose` and in the measuring run's audio-system note, and the
// run goes on. Granted (CI runs as root), they run under SCHED_FIFO and
// nothing is said of it in the run's notes.
TEST_F(AlsaRoom, IoThreadsAskForRealtimeAndARefusalIsToldOnce) {
    const QString refused = QStringLiteral(
        "the ALSA I/O threads run at normal priority: real-time scheduling (SCHED_FIFO 5) was "
        "refused (no permission, RLIMIT_RTPRIO is 0: allow it");
    const QStringList devices = {QStringLiteral("devices"), QStringLiteral("--verbose"),
                                 QStringLiteral("--backend"), QStringLiteral("alsa")};
    const QStringList glitch = {QStringLiteral("glitch"),
                                QStringLiteral("--backend"),
                                QStringLiteral("alsa"),
                                QStringLiteral("--output"),
                                QStringLiteral("tonalyx_clocked44"),
                                QStringLiteral("--input"),
                                QStringLiteral("tonalyx_clocked44"),
                                QStringLiteral("--minutes"),
                                QStringLiteral("0.02"),
                                QStringLiteral("--out"),
                                Config().folder + QStringLiteral("/glitch")};
    const QString listing = RunProgram(devices, true);
    EXPECT_TRUE(listing.contains(QStringLiteral("alsa: in use; ") + refused))
        << listing.toStdString();
    const QString hunt = RunProgram(glitch, true);
    EXPECT_TRUE(hunt.contains(QStringLiteral("glitch hunt: ")) &&
                hunt.contains(QStringLiteral("no events")))
        << hunt.toStdString();
    EXPECT_EQ(hunt.count(refused), 1) << hunt.toStdString();

    if (ProbeRealtime() != 0) GTEST_SKIP() << "this user may not ask for real-time scheduling";
    EXPECT_TRUE(
        RunProgram(devices, false)
            .contains(QStringLiteral(
                "alsa: in use; the ALSA I/O threads run at real-time priority (SCHED_FIFO 5)")));
    EXPECT_FALSE(RunProgram(glitch, false).contains(QStringLiteral("normal priority")));
    const int before = RealtimeThreads();
    {
        std::unique_ptr<WaveStream> stream;
        ASSERT_EQ(
            AlsaDevices().OpenOutput(Device(true, "tonalyx_clocked44"), Format(44100), &stream),
            WaveOk);
        EXPECT_EQ(RealtimeThreads(), before + 1);
        EXPECT_FALSE(stream->PathNote().contains(QStringLiteral("priority")))
            << stream->PathNote().toStdString();
        stream->Reset();  // a new I/O thread, real-time again
        EXPECT_EQ(RealtimeThreads(), before + 1);
    }
    EXPECT_EQ(RealtimeThreads(), before);
}

struct RefusalCase {
    const char* label;
    const char* pcm;
    WaveFormat format;
    const char* asked;
    const char* takes;
};

class AlsaRefusal : public AlsaRoom, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AlsaRefusal, SaysWhatWasAskedAndWhatThePcmTakes) {
    const RefusalCase& c = GetParam();
    std::unique_ptr<WaveStream> stream;
    EXPECT_EQ(AlsaDevices().OpenOutput(Device(true, c.pcm), c.format, &stream), WaveErrorBadFormat);
    EXPECT_FALSE(stream);
    const QString text = AlsaDevices().OpenErrorText(WaveErrorBadFormat);
    EXPECT_TRUE(text.contains(QLatin1String(c.asked))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(c.takes))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AlsaRefusal,
    ::testing::Values(
        RefusalCase{
            "rate", "tonalyx_clocked48", Format(44100),
            "The ALSA PCM 'tonalyx_clocked48' does not take 44100 Hz 16-bit with 2 channels",
            "it takes 48000 Hz (48000), 2 channels, S16_LE."},
        RefusalCase{"channels", "tonalyx_clocked44", Format(44100, 1),
                    "does not take 44100 Hz 16-bit with 1 channels",
                    "it takes 44100 Hz (44100), 2 channels, S16_LE."},
        RefusalCase{"float", "tonalyx_clocked44", Format(44100, 2, 32, 3),
                    "does not take 44100 Hz 32-bit float with 2 channels",
                    "it takes 44100 Hz (44100), 2 channels, S16_LE."}),
    [](const ::testing::TestParamInfo<RefusalCase>& testCase) {
        return std::string(testCase.param.label);
    });

// Chosen period and buffer lengths: taken exactly, or refused with what the
// PCM takes (the test PCM: periods of 256 bytes or more, 2 to 64 of them).
struct ChosenSizesCase {
    const char* label;
    double periodMs, bufferMs;
    uint32_t periodFrames, bufferFrames;  // 0: refused
    const char* refusal;
};

class AlsaChosenSizes : public AlsaRoom, public ::testing::WithParamInterface<ChosenSizesCase> {};

TEST_P(AlsaChosenSizes, ArePutToThePcmExactlyOrRefusedWithWhatItTakes) {
    const ChosenSizesCase& c = GetParam();
    AlsaWaveDevices layer;
    layer.ChooseStreamSizes(c.periodMs, c.bufferMs);
    for (const bool playback : {true, false}) {
        SCOPED_TRACE(playback ? "playback" : "capture");
        const int d = static_cast<int>((playback ? layer.OutputDeviceIds() : layer.InputDeviceIds())
                                           .indexOf(QStringLiteral("tonalyx_clocked44")));
        std::unique_ptr<WaveStream> stream;
        // The measuring runs' own length gives way to the chosen one.
        const int code = playback ? layer.OpenOutputBuffered(d, Format(44100), 2000, &stream)
                                  : layer.OpenInputBuffered(d, Format(44100), 2000, &stream);
        if (c.periodFrames == 0) {
            EXPECT_EQ(code, WaveErrorBadFormat);
            EXPECT_EQ(layer.OpenErrorText(code).toStdString(), c.refusal);
            continue;
        }
        ASSERT_EQ(code, WaveOk) << layer.OpenErrorText(code).toStdString();
        const AlsaStreamSizes sizes = static_cast<AlsaStream&>(*stream).Io().Sizes();
        EXPECT_EQ(sizes.periodFrames, c.periodFrames);
        EXPECT_EQ(sizes.bufferFrames, c.bufferFrames);
        stream->Reset();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AlsaChosenSizes,
    ::testing::Values(
        ChosenSizesCase{"ten_ms_periods", 10.0, 40.0, 441, 1764, ""},
        ChosenSizesCase{"odd_frames_whole_periods", 5.0, 15.0, 221, 663, ""},
        ChosenSizesCase{"period_too_short", 0.5, 2.0, 0, 0,
                        "The ALSA PCM 'tonalyx_clocked44' does not take periods of 22 frames (0.5 "
                        "ms) in a buffer of 88 frames (2.0 ms) at 44100 Hz; it takes periods of "
                        "64-262144 frames (1.5-5944.3 ms), 2-64 of them in the buffer."},
        ChosenSizesCase{
            "too_many_periods", 2.0, 200.0, 0, 0,
            "The ALSA PCM 'tonalyx_clocked44' does not take periods of 88 frames (2.0 "
            "ms) in a buffer of 8800 frames (199.5 ms) at 44100 Hz; it takes periods of "
            "64-262144 frames (1.5-5944.3 ms), 2-64 of them in the buffer."}),
    [](const ::testing::TestParamInfo<ChosenSizesCase>& testCase) {
        return std::string(testCase.param.label);
    });

// On the command line: the lengths reach the streams; for another system,
// or a buffer shorter than two periods, a usage error says why.
TEST_F(AlsaRoom, ChosenLengthsFromTheCommandLine) {
    const QStringList glitch = {QStringLiteral("glitch"),
                                QStringLiteral("--backend"),
                                QStringLiteral("alsa"),
                                QStringLiteral("--output"),
                                QStringLiteral("tonalyx_clocked44"),
                                QStringLiteral("--input"),
                                QStringLiteral("tonalyx_clocked44"),
                                QStringLiteral("--minutes"),
                                QStringLiteral("0.02"),
                                QStringLiteral("--out"),
                                Config().folder + QStringLiteral("/glitch")};
    const ProgramRun run = RunProgramFully(glitch + QStringList{"--period-ms", "10"}, false);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "ALSA playback 'tonalyx_clocked44': buffer 1764 frames in periods of 441, ALSA capture "
        "'tonalyx_clocked44': buffer 1764 frames in periods of 441")))
        << run.out.toStdString();
    struct UsageCase {
        QStringList arguments;
        const char* message;
    };
    const UsageCase usage[] = {
        {{"devices", "--virtual-audio", "--buffer-ms", "100"},
         "--period-ms and --buffer-ms are for ALSA's devices (--backend alsa)"},
        {{"devices", "--backend", "alsa", "--period-ms", "10", "--buffer-ms", "15"},
         "--buffer-ms must hold at least two periods of --period-ms"},
        {{"devices", "--backend", "alsa", "--period-ms", "0"}, "--period-ms must be a number from"},
    };
    for (const UsageCase& c : usage) {
        const ProgramRun refused = RunProgramFully(c.arguments, false);
        EXPECT_EQ(refused.status, 2) << c.message;
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.message))) << refused.err.toStdString();
    }
}

TEST_F(AlsaRoom, ABusyCardNamesWhatToDoUpToTheReport) {
    DuplexSettings settings;
    settings.outputDevice = Device(true, "tonalyx_busy");
    settings.inputDevice = Device(false, "tonalyx_clocked44");
    QString refusal;
    EXPECT_EQ(ProbeDuplexFormat(AlsaDevices(), settings, 44100, &refusal), WaveErrorBusy);
    EXPECT_EQ(
        refusal.toStdString(),
        "the playback device does not take 44100 Hz s16: The ALSA PCM 'tonalyx_busy' could "
        "not be opened: the card is held by a sound server: stop it (systemctl --user stop "
        "pipewire pipewire-pulse wireplumber / pulseaudio) or use the 'pulse' or 'pipewire' PCM");
}

// A stall longer than the buffer (200 ms here) makes an xrun, as a driver
// does: it is counted, and the stream goes on.
TEST_F(AlsaRoom, AStallLongerThanTheBufferIsAnXrunCountedAndRecovered) {
    for (const bool playback : {true, false}) {
        SCOPED_TRACE(playback ? "playback" : "capture");
        std::unique_ptr<AlsaPcmIo> io;
        QString why;
        ASSERT_EQ(AlsaPcmIo::Open("tonalyx_clocked48",
                                  playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                                  Format(48000), {2400, 9600}, &io, &why),
                  WaveOk)
            << why.toStdString();
        EXPECT_EQ(io->Sizes().bufferFrames, 9600u);
        std::vector<char> frames(9600 * 4);
        if (playback)
            EXPECT_EQ(io->Write(frames.data(), 9600), 9600u);  // full: it starts
        else
            io->StartCapture();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(io->Xruns(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The next look finds the xrun and recovers.
        EXPECT_EQ(io->Ready(), 0u);
        EXPECT_EQ(io->Xruns(), 1u);
        EXPECT_FALSE(io->Gone());
        if (playback) {
            EXPECT_EQ(io->LostFrames(), 0u);
            EXPECT_EQ(io->Write(frames.data(), 4800), 4800u);
        } else {
            EXPECT_GE(io->LostFrames(), 1u);
            ASSERT_TRUE(WaitFor([&] { return io->Ready() > 0; }, std::chrono::seconds(2)));
            EXPECT_GT(io->Read(frames.data(), 2400), 0u);
        }
        EXPECT_EQ(io->Xruns(), 1u);
    }
}

// What a capture xrun loses is what the last look left unread plus the time
// since that look, whether the stall comes at once or after the stream has
// read for a while (the plugin PCM keeps its start as its trigger stamp, so
// counting from that stamp grew with the run's length). The bounds are the
// test's own clock around the stall.
TEST_F(AlsaRoom, ACaptureXrunCountsTheFramesSinceTheLastLookAsLost) {
    using Clock = std::chrono::steady_clock;
    constexpr double FramesPerNs = 48000e-9;
    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "after reading 300 ms" : "stalled from the start");
        std::unique_ptr<AlsaPcmIo> io;
        QString why;
        ASSERT_EQ(AlsaPcmIo::Open("tonalyx_clocked48", SND_PCM_STREAM_CAPTURE, Format(48000),
                                  {2400, 9600}, &io, &why),
                  WaveOk)
            << why.toStdString();
        std::vector<char> frames(9600 * 4);
        Clock::time_point lastLookBefore = Clock::now();
        io->StartCapture();
        uint32_t unread = 0;
        if (readFirst) {
            const auto until = Clock::now() + std::chrono::milliseconds(300);
            while (Clock::now() < until) {
                lastLookBefore = Clock::now();
                unread = io->Ready();
                if (unread > 0) unread -= io->Read(frames.data(), std::min(unread, 2400u));
                io->Wait(20);
            }
            ASSERT_EQ(io->Xruns(), 0u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(io->Ready(), 0u);
        const Clock::time_point found = Clock::now();
        ASSERT_EQ(io->Xruns(), 1u);
        const auto ns = [](Clock::duration d) {
            return static_cast<double>(std::chrono::nanoseconds(d).count());
        };
        // At least the 500 ms stall; at most what the last look left unread
        // and everything since it began.
        EXPECT_GE(static_cast<double>(io->LostFrames()), 0.5 * 48000 - 1);
        EXPECT_LE(static_cast<double>(io->LostFrames()),
                  unread + ns(found - lastLookBefore) * FramesPerNs + 1);
    }
}

// Plays three buffers of a ramp through the stream's I/O thread into the
// file plugin; the file holds them sample for sample (at half volume:
// halved), then the silence that kept the PCM running.
TEST_F(AlsaRoom, PlaybackReachesThePcmSampleForSampleAndAPauseIsAGap) {
    for (const uint32_t volume : {0xFFFFFFFFu, 0x80008000u}) {
        SCOPED_TRACE(volume);
        QFile::remove(Config().rawFile);
        constexpr int Frames = 4410, Buffers = 3;
        std::vector<int16_t> samples(2 * Frames * Buffers);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>((i * 37) % 60000 - 30000);
        std::vector<WaveBufferHeader> headers(Buffers);
        {
            std::unique_ptr<WaveStream> stream;
            ASSERT_EQ(
                AlsaDevices().OpenOutput(Device(true, "tonalyx_file"), Format(44100), &stream),
                WaveOk);
            stream->SetVolume(volume);
            auto queue = [&](int b) {
                headers[b].data = samples.data() + 2 * Frames * b;
                headers[b].bufferLength = Frames * 4;
                stream->Queue(&headers[b]);
            };
            queue(0);
            queue(1);
            ASSERT_TRUE(WaitFor([&] { return headers[1].flags.load() & WaveBufferDone; },
                                std::chrono::seconds(2)));
            // Nothing queued for longer than the PCM holds: silence goes out,
            // and the sound after it is a gap.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            EXPECT_EQ(stream->Underruns(), 0u);
            queue(2);
            ASSERT_TRUE(WaitFor([&] { return headers[2].flags.load() & WaveBufferDone; },
                                std::chrono::seconds(2)));
            EXPECT_TRUE(WaitFor([&] { return stream->Underruns() == 1; }, std::chrono::seconds(1)));
            EXPECT_EQ(stream->Xruns(), 0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stream->Reset();
        }
        QFile raw(Config().rawFile);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        std::vector<int16_t> written(static_cast<size_t>(bytes.size()) / 2);
        std::memcpy(written.data(), bytes.constData(), written.size() * 2);
        ASSERT_GE(written.size(), samples.size());
        const float gain = (volume & 0xFFFF) / 65535.0f;  // as the stream scales
        auto expected = [&](size_t i) {
            return static_cast<int16_t>(std::lround(static_cast<double>(samples[i]) * gain));
        };
        // The first two buffers, then silence, then the third.
        for (size_t i = 0; i < 4 * Frames; ++i) ASSERT_EQ(written[i], expected(i)) << i;
        size_t third = 4 * Frames;
        while (third < written.size() && written[third] == 0) ++third;
        EXPECT_GT(third, 4u * Frames);
        ASSERT_GE(written.size(), third + 2 * Frames);
        for (size_t i = 0; i < 2 * Frames; ++i)
            ASSERT_EQ(written[third + i], expected(4 * Frames + i)) << i;
    }
}

TEST_F(AlsaRoom, CaptureFillsTheQueuedBuffersInTimeAndLosesNothing) {
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(AlsaDevices().OpenInput(Device(false, "tonalyx_clocked44"), Format(44100), &stream),
              WaveOk);
    constexpr int Frames = 4410;
    std::vector<int16_t> samples(2 * Frames * 2, 1);
    WaveBufferHeader headers[2];
    for (int b = 0; b < 2; ++b) {
        headers[b].data = samples.data() + 2 * Frames * b;
        headers[b].bufferLength = Frames * 4;
        stream->Queue(&headers[b]);
    }
    const auto start = std::chrono::steady_clock::now();
    stream->Start();
    ASSERT_TRUE(WaitFor([&] { return headers[1].bytesRecorded.load() == Frames * 4; },
                        std::chrono::seconds(3)));
    // 0.2 s of sound cannot come sooner than the clock gives it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), static_cast<long>(samples.size()));
    EXPECT_EQ(stream->LostFrames(), 0u);
    EXPECT_EQ(stream->Xruns(), 0u);
    stream->Reset();
}

}  // namespace
