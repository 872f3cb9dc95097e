// The JACK room on a private `jackd -d dummy` server (private_jack.h) with
// the test device under test (tonalyx_jack_dut) between the program's
// ports: the loopback report reads the device's delay plus the one period a
// feedback connection adds, to the frame, with drift 0, in ten runs of ten;
// gain and distortion show in the figures; an xrun is named and fails the
// run; the client survives the server going away and comes back with it.
#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/jack/jack_session.h"
#include "audio/jack/jack_wave_devices.h"
#include "report/loopback_report.h"
#include "private_jack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

using namespace tonalyx::report;
using namespace tonalyx::audio;

using tonalyx::audio::JackDevices;
using tonalyx::audio::JackSession;

namespace {

constexpr int PeriodFrames = tonalyx::testing::JackPeriodFrames;
using Dut = tonalyx::testing::JackDut;
using tonalyx::testing::WaitFor;

using tonalyx::testing::JackDeviceNumber;

class JackGraph : public tonalyx::testing::PrivateJackTest {
  protected:
    ReportResults Report(const QString& client) {
        ReportSettings settings;
        settings.outputDevice = JackDeviceNumber(true, QStringLiteral("JACK: ") + client);
        settings.inputDevice = JackDeviceNumber(false, QStringLiteral("JACK: ") + client);
        EXPECT_GE(settings.outputDevice, 0);
        EXPECT_GE(settings.inputDevice, 0);
        return RunLoopbackReport(JackDevices(), settings);
    }
};

struct DutCase {
    const char* name;
    QStringList arguments;
    int delayFrames;
    double levelDbfs;         // what comes back of the -1 dBFS tone
    double secondHarmonicDb;  // relative to the tone; NAN: below the floor
};

class JackDutCases : public JackGraph, public ::testing::WithParamInterface<DutCase> {};

TEST_P(JackDutCases, ReportReadsTheDelayToTheFrameWithNoDrift) {
    const DutCase& c = GetParam();
    Dut dut(QStringList{"--name", c.name} + c.arguments);
    ASSERT_TRUE(dut.Ready());
    const ReportResults r = Report(QLatin1String(c.name));
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    // The dummy server's own timer can be late on a machine busy with other
    // work (an xrun of the server); the run then fails and says so, and the
    // delay still reads exactly.
    if (r.xruns > 0) {
        ASSERT_FALSE(r.verdictReasons.isEmpty());
        EXPECT_TRUE(r.verdictReasons.front().contains(QStringLiteral("xrun")));
        EXPECT_EQ(r.verdict, Verdict::Fail);
    } else {
        EXPECT_FALSE(r.verdictReasons.join(' ').contains(QStringLiteral("xrun")));
    }
    // The device's delay and the one period the feedback connection adds.
    EXPECT_NEAR(r.latencyFrames, c.delayFrames + PeriodFrames, 0.01);
    EXPECT_NEAR(r.driftPpm, 0.0, 0.01);
    EXPECT_TRUE(r.clockTied);
    EXPECT_NEAR(r.channel[0].levelDbfs, c.levelDbfs, 0.05);
    EXPECT_NEAR(r.channel[1].levelDbfs, c.levelDbfs, 0.05);
    EXPECT_TRUE(r.pathLatency.contains(QStringLiteral("JACK playback port latency")))
        << r.pathLatency.toStdString();
    if (std::isnan(c.secondHarmonicDb)) {
        EXPECT_TRUE(r.bitExact.checked && r.bitExact.equal) << r.bitExact.text.toStdString();
    } else {
        ASSERT_TRUE(r.channel[0].harmonic[0].has_value());
        EXPECT_NEAR(r.channel[0].harmonic[0]->db, c.secondHarmonicDb, 0.5);
    }
}

// -1 dBFS is 0.891 full scale: h2 = 0.02 gives a second harmonic of
// h2 * 0.891 / 2 of the tone, -41.0 dB; gain 0.5 is -6.02 dB.
INSTANTIATE_TEST_SUITE_P(
    Devices, JackDutCases,
    ::testing::Values(DutCase{"plain", {"--delay", "1000"}, 1000, -1.0, NAN},
                      DutCase{"quiet_distorting",
                              {"--delay", "37", "--gain", "0.5", "--h2", "0.02"},
                              37,
                              -7.02,
                              20 * std::log10(0.02 * std::pow(10, -1.0 / 20) / 2)}),
    [](const ::testing::TestParamInfo<DutCase>& testCase) {
        return std::string(testCase.param.name);
    });

// Ten runs in a row on one graph: every one reads the delay exactly. An
// xrun of the dummy server (its timer late on a busy machine) fails its run
// and is named; the delay still reads exactly.
TEST_F(JackGraph, TheDelayReadsExactlyInTenOfTenRuns) {
    Dut dut({"--name", "plain", "--delay", "1000"});
    ASSERT_TRUE(dut.Ready());
    int exact = 0;
    for (int run = 1; run <= 10; ++run) {
        const ReportResults r = Report(QStringLiteral("plain"));
        ASSERT_TRUE(r.measured) << "run " << run << ": " << r.failure.toStdString();
        const bool read = std::abs(r.latencyFrames - (1000 + PeriodFrames)) <= 0.01;
        if (read) ++exact;
        std::cout << "run " << run << ": latency " << r.latencyFrames << " frames, " << r.xruns
                  << " xruns\n";
        if (r.xruns > 0) {
            ASSERT_FALSE(r.verdictReasons.isEmpty());
            EXPECT_TRUE(r.verdictReasons.front().contains(QStringLiteral("xrun")));
        }
    }
    EXPECT_EQ(exact, 10);
}

TEST_F(JackGraph, AnXrunDuringTheRunIsNamedAndFailsIt) {
    // The device under test sleeps 1.5 s in one cycle (longer than the server waits for a client),
    // 3 s into its life.
    Dut dut({"--name", "stalling", "--stall-after", "132300", "--stall-ms", "1500"});
    ASSERT_TRUE(dut.Ready());
    const ReportResults r = Report(QStringLiteral("stalling"));
    EXPECT_GE(r.xruns, 1u);
    EXPECT_EQ(r.verdict, Verdict::Fail);
    ASSERT_FALSE(r.verdictReasons.isEmpty());
    EXPECT_TRUE(r.verdictReasons.front().contains(QStringLiteral("xrun")))
        << r.verdictReasons.front().toStdString();
}

TEST_F(JackGraph, ClientOutlivesTheServerAndComesBackWithIt) {
    const int system = JackDeviceNumber(true, QStringLiteral("JACK: system"));
    ASSERT_GE(system, 0);
    WaveFormat format;  // 44100 Hz 16-bit stereo
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(JackDevices().OpenOutput(system, format, &stream), WaveOk);
    EXPECT_FALSE(stream->Broken());

    jack_.Stop();
    EXPECT_TRUE(WaitFor([&] { return stream->Broken(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(JackSession::Instance().AbsentReason().contains(QStringLiteral("no JACK server")))
        << JackSession::Instance().AbsentReason().toStdString();
    std::unique_ptr<WaveStream> refused;
    EXPECT_EQ(JackDevices().OpenOutput(system, format, &refused), WaveErrorNoDriver);
    stream.reset();

    ASSERT_TRUE(jack_.Start());
    // Same number for the same device: numbers hold for the whole run.
    EXPECT_EQ(JackDeviceNumber(true, QStringLiteral("JACK: system")), system);
    std::unique_ptr<WaveStream> again;
    ASSERT_EQ(JackDevices().OpenOutput(system, format, &again), WaveOk);
    EXPECT_FALSE(again->Broken());
}

TEST_F(JackGraph, ARateOtherThanTheServersIsRefused) {
    const int system = JackDeviceNumber(false, QStringLiteral("JACK: system"));
    ASSERT_GE(system, 0);
    WaveFormat format;
    format.samplesPerSec = 48000;
    format.avgBytesPerSec = 48000 * 4;
    std::unique_ptr<WaveStream> stream;
    EXPECT_EQ(JackDevices().OpenInput(system, format, &stream), WaveErrorBadFormat);
    EXPECT_EQ(JackDevices().InputDeviceFormat(system).rate, 44100u);
}

// The ports carry float: a float run needs no conversion, an integer run is
// converted by the program itself and says so.
TEST_F(JackGraph, TheConversionNoteNamesOnlyWhatDiffersFromTheGraphsFloat) {
    ReportSettings settings;
    settings.outputDevice = JackDeviceNumber(true, QStringLiteral("JACK: system"));
    settings.inputDevice = JackDeviceNumber(false, QStringLiteral("JACK: system"));
    ASSERT_GE(settings.outputDevice, 0);
    settings.format = SampleFormat::F32;
    EXPECT_EQ(ServerConversionNote(JackDevices(), settings), QString());
    settings.format = SampleFormat::S16;
    EXPECT_TRUE(ServerConversionNote(JackDevices(), settings).contains(QStringLiteral("float32le")))
        << ServerConversionNote(JackDevices(), settings).toStdString();
}

}  // namespace
