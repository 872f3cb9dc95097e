// A private JACK server for one test process (`jackd -S -d dummy`, 44100 Hz
// unless another rate is asked, periods of 1024 frames, in a /dev/shm of the
// process's own so that tests run side by side never meet: own_shm.h) and
// the device under test (tonalyx_jack_dut) as a JACK client of its own.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tonalyx::testing {

inline constexpr int JackPeriodFrames = 1024;

// Polls `done` every 20 ms until it holds or `limit` has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

class PrivateJack {
  public:
    explicit PrivateJack(int rate = 44100);
    ~PrivateJack();
    // Starts the server and waits until the program's JACK client is on it;
    // a server that ends at once (JACK runs as many servers as it keeps) or
    // takes no client is started again, for up to three minutes.
    bool Start();
    void Stop();
    // What the last server that did not come up printed.
    const QByteArray& LastWords() const { return lastWords_; }

  private:
    QString name_;
    int rate_;
    std::unique_ptr<QProcess> server_;
    QByteArray lastWords_;
};

class JackDut {
  public:
    explicit JackDut(const QStringList& arguments);
    ~JackDut();
    // The client runs and its ports are connected.
    bool Ready() const { return ready_; }

  private:
    QProcess process_;
    bool ready_ = false;
};

// The number of the JACK device called `name` ("JACK: dut"), or -1.
int JackDeviceNumber(bool playback, const QString& name);

// A test on a private server, with the program on the JACK audio system.
class PrivateJackTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    PrivateJack jack_;
};

}  // namespace tonalyx::testing
