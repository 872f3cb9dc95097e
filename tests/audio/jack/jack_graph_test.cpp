// The JACK room on a private `jackd -d dummy` server (44100 Hz, periods of
// 1024 frames) with the test device under test (tonalyx_jack_dut) between
// the program's ports: the loopback report reads the device's delay plus the
// one period a feedback connection adds, to the frame, with drift 0; gain
// and distortion show in the figures; an xrun is named and fails the run;
// the client survives the server going away and comes back with it.
#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/jack/jack_session.h"
#include "audio/jack/jack_wave_devices.h"
#include "report/loopback_report.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using tonalyx::audio::JackDevices;
using tonalyx::audio::JackSession;

namespace {

constexpr int PeriodFrames = 1024;
const QString DutProgram = QStringLiteral(TONALYX_BINARY_DIR "/tests/audio/tonalyx_jack_dut");

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A private JACK server, named for this process, so that tests run side by
// side never meet.
class PrivateJack {
  public:
    PrivateJack() : name_(QStringLiteral("tonalyx-test-%1").arg(QCoreApplication::applicationPid())) {
        qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
    }
    ~PrivateJack() { Stop(); }
    bool Start() {
        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->start(QStringLiteral("jackd"),
                       {"-S", "-n", name_, "-d", "dummy", "-r", "44100", "-p",
                        QString::number(PeriodFrames)});
        if (!server_->waitForStarted(5000)) return false;
        return WaitFor([] { return JackSession::Instance().Connect(); },
                       std::chrono::seconds(10));
    }
    void Stop() {
        if (!server_) return;
        server_->terminate();
        if (!server_->waitForFinished(5000)) server_->kill();
        server_->waitForFinished(2000);
        server_.reset();
    }

  private:
    QString name_;
    std::unique_ptr<QProcess> server_;
};

// The device under test as its own JACK client.
class Dut {
  public:
    explicit Dut(const QStringList& arguments) {
        process_.start(DutProgram, arguments);
        ready_ = process_.waitForStarted(5000) &&
                 WaitFor(
                     [&] {
                         process_.waitForReadyRead(20);
                         return process_.readAllStandardOutput().contains("ready");
                     },
                     std::chrono::seconds(10));
    }
    ~Dut() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool Ready() const { return ready_; }

  private:
    QProcess process_;
    bool ready_ = false;
};

int DeviceNumber(bool playback, const QString& name) {
    WaveDeviceLayer& layer = JackDevices();
    const int count = playback ? layer.OutputDeviceCount() : layer.InputDeviceCount();
    for (int d = 0; d < count; ++d)
        if ((playback ? layer.OutputDeviceCaps(d) : layer.InputDeviceCaps(d)).name == name)
            return d;
    return -1;
}

class JackGraph : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(jack_.Start()) << "jackd -d dummy did not start";
        UseAudioSystem(FindAudioSystem(QStringLiteral("jack")));
    }
    void TearDown() override { UseAudioSystem(nullptr); }

    ReportResults Report(const QString& client) {
        ReportSettings settings;
        settings.outputDevice = DeviceNumber(true, QStringLiteral("JACK: ") + client);
        settings.inputDevice = DeviceNumber(false, QStringLiteral("JACK: ") + client);
        EXPECT_GE(settings.outputDevice, 0);
        EXPECT_GE(settings.inputDevice, 0);
        return RunLoopbackReport(JackDevices(), settings);
    }

    PrivateJack jack_;
};

struct DutCase {
    const char* name;
    QStringList arguments;
    int delayFrames;
    double levelDbfs;          // what comes back of the -1 dBFS tone
    double secondHarmonicDb;   // relative to the tone; NAN: below the floor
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
    [](const ::testing::TestParamInfo<DutCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(JackGraph, AnXrunDuringTheRunIsNamedAndFailsIt) {
    // The device under test sleeps 1.5 s in one cycle (longer than the server waits for a client), 3 s into its life.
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
    const int system = DeviceNumber(true, QStringLiteral("JACK: system"));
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
    EXPECT_EQ(DeviceNumber(true, QStringLiteral("JACK: system")), system);
    std::unique_ptr<WaveStream> again;
    ASSERT_EQ(JackDevices().OpenOutput(system, format, &again), WaveOk);
    EXPECT_FALSE(again->Broken());
}

TEST_F(JackGraph, ARateOtherThanTheServersIsRefused) {
    const int system = DeviceNumber(false, QStringLiteral("JACK: system"));
    ASSERT_GE(system, 0);
    WaveFormat format;
    format.samplesPerSec = 48000;
    format.avgBytesPerSec = 48000 * 4;
    std::unique_ptr<WaveStream> stream;
    EXPECT_EQ(JackDevices().OpenInput(system, format, &stream), WaveErrorBadFormat);
    EXPECT_EQ(JackDevices().InputDeviceFormat(system).rate, 44100u);
}

}  // namespace
