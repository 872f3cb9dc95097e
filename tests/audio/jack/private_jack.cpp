#include "private_jack.h"

#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/jack/jack_session.h"
#include "audio/jack/jack_wave_devices.h"
#include "own_shm.h"
#include "support/test_engine.h"

#include <thread>

using namespace tonalyx::audio;

namespace tonalyx::testing {

namespace {
const QString DutProgram = QStringLiteral(TONALYX_BINARY_DIR "/tests/audio/tonalyx_jack_dut");
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

PrivateJack::PrivateJack(int rate) : name_(QStringLiteral("tonalyx-test")), rate_(rate) {
    qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
}

PrivateJack::~PrivateJack() { Stop(); }

bool PrivateJack::Start() {
    TakeTurnOnSharedShm();
    // JACK keeps at most eight servers in one /dev/shm: where the tests share
    // the machine's with a user's own servers, a server started while eight
    // run ends at once ("Too many servers already active"), and is started
    // again once another has gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < deadline) {
        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->start(QStringLiteral("jackd"),
                       {"-S", "-n", name_, "-d", "dummy", "-r", QString::number(rate_), "-p",
                        QString::number(JackPeriodFrames)});
        if (!server_->waitForStarted(5000)) return false;
        bool ended = false;
        const bool up = WaitFor(
            [&] {
                ended = server_->waitForFinished(0) || server_->state() == QProcess::NotRunning;
                return ended || audio::JackSession::Instance().Connect();
            },
            std::chrono::seconds(10));
        if (up && !ended) return true;
        // Ended at once, or running yet taking no client within 10 s (seen
        // under AddressSanitizer while the machine was fully loaded): its
        // words are kept for the failure, and it is started again.
        lastWords_ = server_->readAll();
        Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

void PrivateJack::Stop() {
    if (!server_) return;
    server_->terminate();
    if (!server_->waitForFinished(5000)) server_->kill();
    server_->waitForFinished(2000);
    server_.reset();
}

JackDut::JackDut(const QStringList& arguments) {
    // What it says of a failure shows beside the test's own output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(DutProgram, arguments);
    ready_ = process_.waitForStarted(5000) &&
             WaitFor(
                 [&] {
                     process_.waitForReadyRead(20);
                     return process_.readAllStandardOutput().contains("ready");
                 },
                 std::chrono::seconds(10));
}

JackDut::~JackDut() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
}

int JackDeviceNumber(bool playback, const QString& name) {
    WaveDeviceLayer& layer = audio::JackDevices();
    const int count = playback ? layer.OutputDeviceCount() : layer.InputDeviceCount();
    for (int d = 0; d < count; ++d)
        if ((playback ? layer.OutputDeviceCaps(d) : layer.InputDeviceCaps(d)).name == name)
            return d;
    return -1;
}

void PrivateJackTest::SetUp() {
    ASSERT_TRUE(jack_.Start()) << "jackd -d dummy did not start; it said: "
                               << jack_.LastWords().constData();
    UseAudioSystem(TestEngine(), FindAudioSystem(QStringLiteral("jack")));
}

void PrivateJackTest::TearDown() { UseAudioSystem(TestEngine(), nullptr); }

}  // namespace tonalyx::testing
