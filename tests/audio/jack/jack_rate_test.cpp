// The live engine on a private JACK server at 48000 Hz (the common rate of
// JACK on a card): the devices take that rate only, a window or command at
// another is refused in one line; at the server's rate the panels' tone, the
// averaging, the recorder and the sweep command run through the test device
// under test.
#include "audio/audio_backend.h"
#include "support/live_engine_fixture.h"
#include "support/test_engine.h"
#include "audio/audio_systems.h"
#include "audio/jack/jack_wave_devices.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "files/result_tables.h"
#include "measurements/spectrum_average.h"
#include "private_jack.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::files;

namespace {

// Capture blocks input 2 has handed on since its open, read under the
// engine's lock (the pump counts them).
int64_t HandedBlocks() {
    std::lock_guard lock(TestEngine().lock);
    return TestEngine().inputs[2].blocksHanded;
}

using tonalyx::audio::JackDevices;
using tonalyx::testing::JackDeviceNumber;
using tonalyx::testing::JackDut;

constexpr int Rate = 48000;

class JackAt48000 : public tonalyx::testing::LiveEngineOn {
  protected:
    JackAt48000() : LiveEngineOn("jack") {}
    void SetUp() override {
        ASSERT_TRUE(jack_.Start())
            << "jackd -d dummy -r 48000 did not start; it said: " << jack_.LastWords().constData();
        LiveEngineOn::SetUp();
    }

    tonalyx::testing::PrivateJack jack_{Rate};
};

TEST_F(JackAt48000, TheDevicesRunAtTheServersRateAndAnotherIsRefused) {
    JackDut dut({"--name", "dut", "--delay", "100"});
    ASSERT_TRUE(dut.Ready());
    EXPECT_EQ(JackDevices().FixedRate(), 48000u);
    // A window or command without --rate runs at the server's rate.
    EXPECT_EQ(ChooseLiveRate(TestEngine(), 0), 48000u);
    const int output = JackDeviceNumber(true, QStringLiteral("JACK: dut"));
    const int input = JackDeviceNumber(false, QStringLiteral("JACK: dut"));
    ASSERT_GE(output, 0);
    ASSERT_GE(input, 0);
    EXPECT_EQ(JackDevices().OutputDeviceCaps(output).formats, FormatStereo16At48000);
    EXPECT_EQ(JackDevices().InputDeviceCaps(input).formats, FormatStereo16At48000);

    RunEngineAt(44100);
    OpenInput(TestEngine(), 2, input);
    OpenOutput(TestEngine(), output);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(dialogs_.messages,
              (QStringList{"The recording device 'JACK: dut' does not take 44100 Hz 16-bit stereo "
                           "(it runs at 48000 Hz).",
                           "The playback device 'JACK: dut' does not take 44100 Hz 16-bit stereo "
                           "(it runs at 48000 Hz)."}));
    // The layer itself says the same when asked for the other rate.
    std::unique_ptr<WaveStream> stream;
    EXPECT_EQ(JackDevices().OpenInput(input, StereoWaveFormat(44100), &stream), WaveErrorBadFormat);
    EXPECT_EQ(JackDevices().OpenErrorText(WaveErrorBadFormat),
              QStringLiteral("the JACK server runs at 48000 Hz, not at 44100 Hz"));
}

TEST_F(JackAt48000, ThePanelsToneTheAveragingAndTheRecorderRunAtTheServersRate) {
    JackDut dut({"--name", "dut", "--delay", "100"});
    ASSERT_TRUE(dut.Ready());
    RunEngineAt(Rate);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.freqLeft = 1000.0f;
        TestEngine().generator.freqRight = 5000.0f;
        TestEngine().folders.outputFolder = folder.path();
        TestEngine().folders.listSeparator = QLatin1Char(',');
    }
    OpenOutput(TestEngine(), JackDeviceNumber(true, QStringLiteral("JACK: dut")));
    OpenInput(TestEngine(), 2, JackDeviceNumber(false, QStringLiteral("JACK: dut")));
    ASSERT_TRUE(TestEngine().devices.outputOpen) << dialogs_.messages.join('|').toStdString();
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]) << dialogs_.messages.join('|').toStdString();
    StartPumpTimer(TestEngine());
    // The tone has come round the graph once the second block is in.
    ASSERT_TRUE(WaitUntil([] { return HandedBlocks() >= 5; }, std::chrono::seconds(10)));
    tonalyx::measurements::SpectrumAveraging averaging(TestEngine());
    averaging.Start(0);
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    const int64_t start = HandedBlocks();
    ASSERT_TRUE(
        WaitUntil([start] { return HandedBlocks() >= start + 10; }, std::chrono::seconds(10)));
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Stopped);
    averaging.Stop();
    StopPumpTimer(TestEngine());

    {
        std::lock_guard lock(TestEngine().lock);
        const Engine& engine = TestEngine();
        // 16-bit sound passes the float ports untouched: full scale comes back.
        EXPECT_NEAR(engine.levels.dbLeft[2], 0.0, 0.01);
        EXPECT_NEAR(engine.levels.dbRight[2], 0.0, 0.01);
        int peakLeft = 0, peakRight = 0;
        for (int k = 1; k <= engine.format.maxBin; ++k) {
            if (engine.spectra.left[2][k] > engine.spectra.left[2][peakLeft]) peakLeft = k;
            if (engine.spectra.right[2][k] > engine.spectra.right[2][peakRight]) peakRight = k;
        }
        EXPECT_EQ(peakLeft, 85);    // 996.1 Hz, the bin nearest 1000 Hz at 11.7187 Hz
        EXPECT_EQ(peakRight, 427);  // 5003.9 Hz
    }
    const QStringList table = AverageCsvLines(TestEngine());
    ASSERT_EQ(table.size(), 2 + 1707);
    EXPECT_TRUE(table.last().startsWith("19992.1,")) << table.last().toStdString();

    QFile file(QDir(folder.path()).filePath(QStringLiteral("record001.wav")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 48000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 28), 192000u);
    const quint32 data = qFromLittleEndian<quint32>(bytes.constData() + 40);
    EXPECT_GE(data, 10u * 19200u);
    EXPECT_EQ(data % 19200u, 0u);  // whole blocks of 4800 frames
    EXPECT_EQ(static_cast<quint32>(bytes.size()), 44 + data);
}

// The sweep command on the graph: no --rate, so the server's.
TEST_F(JackAt48000, TheSweepCommandRunsAtTheServersRate) {
    JackDut dut({"--name", "dut", "--delay", "100", "--gain", "0.5"});
    ASSERT_TRUE(dut.Ready());
    QProcess sweep;
    sweep.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"),
                {"sweep", "--backend", "jack", "--output", "dut", "--input", "dut", "--start",
                 "1000", "--stop", "8000", "--points-per-octave", "1", "--json", "--quiet"});
    ASSERT_TRUE(sweep.waitForFinished(60000));
    ASSERT_EQ(sweep.exitCode(), 0) << sweep.readAllStandardError().constData();
    const QJsonObject result = QJsonDocument::fromJson(sweep.readAllStandardOutput()).object();
    EXPECT_EQ(result["sample_rate"].toInt(), 48000);
    const QJsonArray points = result["points"].toArray();
    ASSERT_EQ(points.size(), 3);  // 2000, 4000 and 8000 Hz after the first
    for (const QJsonValue& point : points)
        EXPECT_NEAR(point.toObject()["level_left_db"].toDouble(), -6.02, 0.05)
            << point.toObject()["frequency_hz"].toDouble();
}

// The report command on the graph: no --rate, so the server's; the latency
// is the device under test's delay and one period, to the frame.
TEST_F(JackAt48000, TheReportCommandRunsAtTheServersRate) {
    JackDut dut({"--name", "dut", "--delay", "100"});
    ASSERT_TRUE(dut.Ready());
    QTemporaryDir out;
    QProcess report;
    report.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"),
                 {"report", "--backend", "jack", "--output", "dut", "--input", "dut", "--out",
                  out.path(), "--quiet"});
    ASSERT_TRUE(report.waitForFinished(120000));
    QFile json(out.filePath(QStringLiteral("report.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << report.readAllStandardError().constData();
    const QJsonObject result = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(result["run"].toObject()["rate_hz"].toInt(), Rate);
    double latency = -1.0;
    for (const QJsonValue& figure : result["figures"].toArray())
        if (figure.toObject()["key"].toString() == QLatin1String("latency_frames"))
            latency = figure.toObject()["value"].toDouble();
    EXPECT_NEAR(latency, 100 + tonalyx::testing::JackPeriodFrames, 0.01)
        << report.readAllStandardError().constData();
}

}  // namespace
