// The live engine on ALSA PCMs that take 48000 Hz only (the clocked test PCM
// of the private configuration, and the file plugin over it): at 44100 they
// are refused in one line; at 48000 the generator's blocks reach the PCM
// sample for sample, the input's blocks come in at the rate, and the
// commands run there with --rate.
#include "alsa_test_config.h"
#include "support/live_engine_fixture.h"
#include "support/test_engine.h"

#include "audio/alsa/alsa_wave_devices.h"
#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;

using tonalyx::audio::AlsaDevices;

namespace {

// Capture blocks input 2 has handed on since its open, read under the
// engine's lock (the pump counts them).
int64_t HandedBlocks() {
    std::lock_guard lock(TestEngine().lock);
    return TestEngine().inputs[2].blocksHanded;
}

const QString Clocked48 = QStringLiteral("tonalyx_clocked48");
const QString File48 = QStringLiteral("tonalyx_file48");

AlsaTestConfig& Config() {
    static AlsaTestConfig config = UseAlsaTestConfig();
    return config;
}

QString Raw48() { return QDir(Config().folder).filePath(QStringLiteral("played48.raw")); }

int Device(bool playback, const QString& pcm) {
    return static_cast<int>(
        (playback ? AlsaDevices().OutputDeviceIds() : AlsaDevices().InputDeviceIds()).indexOf(pcm));
}

class AlsaAt48000 : public tonalyx::testing::LiveEngineOn {
  protected:
    AlsaAt48000() : LiveEngineOn("alsa") {}
    static void SetUpTestSuite() {
        // The file plugin over the 48 kHz clocked PCM, writing what it is played.
        SetAlsaTestConfigExtra(Config(), QStringLiteral(R"(
pcm.tonalyx_file48 {
    type file
    slave.pcm "tonalyx_clocked48"
    file "%1"
    format "raw"
    hint { show on description "Test file 48000" }
}
)")
                                             .arg(Raw48()));
    }
    static void TearDownTestSuite() { SetAlsaTestConfigExtra(Config(), {}); }
};

TEST_F(AlsaAt48000, APcmOfOneRateIsRefusedAtAnother) {
    const int output = Device(true, Clocked48), input = Device(false, Clocked48);
    ASSERT_GE(output, 0);
    ASSERT_GE(input, 0);
    RunEngineAt(44100);
    OpenOutput(TestEngine(), output);
    OpenInput(TestEngine(), 2, input);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(dialogs_.messages,
              (QStringList{"The playback device 'ALSA: tonalyx_clocked48 Test clock 48000' does "
                           "not take 44100 Hz 16-bit stereo (it runs at 48000 Hz).",
                           "The recording device 'ALSA: tonalyx_clocked48 Test clock 48000' does "
                           "not take 44100 Hz 16-bit stereo (it runs at 48000 Hz)."}));
}

// The generator plays a 1000 Hz and a 5000 Hz sine from phase 0 at the
// open: the file plugin holds them at 48000 Hz, sample for sample, and the
// input brings its blocks of 4800 frames in time.
TEST_F(AlsaAt48000, TheGeneratorReachesThePcmAtTheRateAndTheInputKeepsTime) {
    QFile::remove(Raw48());
    RunEngineAt(48000);
    {
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.freqLeft = 1000.0f;
        TestEngine().generator.freqRight = 5000.0f;
    }
    OpenOutput(TestEngine(), Device(true, File48));
    OpenInput(TestEngine(), 2, Device(false, Clocked48));
    ASSERT_TRUE(TestEngine().devices.outputOpen) << dialogs_.messages.join('|').toStdString();
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]) << dialogs_.messages.join('|').toStdString();
    const auto start = std::chrono::steady_clock::now();
    StartPumpTimer(TestEngine());
    ASSERT_TRUE(WaitUntil([] { return HandedBlocks() >= 10; }, std::chrono::seconds(10)));
    // Ten blocks of 0.1 s cannot come sooner than the PCM's clock gives them.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    StopPumpTimer(TestEngine());
    CloseOutput(TestEngine());
    EXPECT_EQ(TestEngine().samples.inputLostFrames[2], 0);

    QFile raw(Raw48());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    std::vector<int16_t> played(static_cast<size_t>(bytes.size()) / 2);
    for (size_t i = 0; i < played.size(); ++i)
        played[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    // Frame 0 of both sines is 0; the first sound is frame 1 of the left one.
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    ASSERT_EQ(first % 2, 0u);
    const size_t frame0 = first / 2 - 1;
    constexpr int Frames = 2 * 4800;  // two blocks
    ASSERT_GE(played.size(), 2 * (frame0 + Frames));
    int differ = 0;
    for (int n = 0; n < Frames; ++n) {
        // Each block counts its frames from 0 again, with the carried phase
        // (0 here: both tones fit whole periods into 0.1 s).
        const int k = n % 4800;
        const auto sine = [k](double hz) {
            return static_cast<int16_t>(
                std::nearbyint(32767.0 * std::sin(2.0 * k * std::numbers::pi * hz / 48000.0)));
        };
        differ += played[2 * (frame0 + n)] != sine(1000.0);
        differ += played[2 * (frame0 + n) + 1] != sine(5000.0);
    }
    EXPECT_EQ(differ, 0);
}

// The average command at --rate 48000 on the PCM, and without it (44100)
// refused as bad usage before anything runs.
TEST_F(AlsaAt48000, TheAverageCommandRunsThereWithRate48000) {
    const QString program = QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx");
    QProcess average;
    average.start(program, {"average", "--backend", "alsa", "--rate", "48000", "--input", Clocked48,
                            "--seconds", "1", "--json", "--quiet"});
    ASSERT_TRUE(average.waitForFinished(30000));
    ASSERT_EQ(average.exitCode(), 0) << average.readAllStandardError().constData();
    const QJsonObject result = QJsonDocument::fromJson(average.readAllStandardOutput()).object();
    EXPECT_EQ(result["sample_rate"].toInt(), 48000);
    EXPECT_EQ(result["bins"].toArray().size(), 1707);

    QProcess refused;
    refused.start(program,
                  {"average", "--backend", "alsa", "--input", Clocked48, "--seconds", "1"});
    ASSERT_TRUE(refused.waitForFinished(30000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_EQ(refused.readAllStandardError(),
              "tonalyx average: the recording device 'ALSA: tonalyx_clocked48 Test clock 48000' "
              "does not take 44100 Hz 16-bit stereo (it runs at 48000 Hz)\n");
}

}  // namespace
