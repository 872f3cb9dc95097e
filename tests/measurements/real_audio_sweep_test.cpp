// A full sine sweep on the PulseAudio loop of scripts/audio-loop (a bit-exact
// path) with the program's real timers: the 20 ms pump on its own thread and
// the 100 ms and 500 ms steps on this thread's event loop, while two other
// processes keep both cores busy. Takes 140 s and a little more for the
// points that wait for a clean block.
#include "measurement_harness.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "files/result_export.h"
#include "ui/test_windows.h"
#include "ui/sine_sweep_window.h"
#include "ui/test_menu.h"
#include "support/pulse_loop.h"
#include "support/wait_until.h"
#include "support/test_engine.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::files;
using namespace tonalyx::ui;

namespace {

// Capture blocks of input 2 handed on by the pump (counted on the pump thread).
std::atomic<int> Input2Blocks{0};
void CountCaptureBlock(Engine&, int input, int) {
    if (input == 2) Input2Blocks.fetch_add(1, std::memory_order_relaxed);
}

class RealAudioSweepTest : public MeasurementTest {
  protected:
    static void SetUpTestSuite() { EnsurePulseLoop(); }
    void SetUp() override {
        MeasurementTest::SetUp();
        UseVirtualAudio(TestEngine(), false);
        TestEngine().pumpSteps = PumpSteps{};
        InstallDspPumpSteps(TestEngine());
        InstallAudioPumpSteps(TestEngine());
        TestEngine().pumpSteps.RecordCaptureBlock = &CountCaptureBlock;
        Input2Blocks = 0;
        ListInputDevices(TestEngine());
        ListOutputDevices(TestEngine());
    }
    void TearDown() override {
        StopPumpTimer(TestEngine());
        CloseInput(TestEngine(), 2);
        CloseOutput(TestEngine());
        TestEngine().pumpSteps = PumpSteps{};
        testWindows->Sweep().hide();
        MeasurementTest::TearDown();
    }
};

// Processes that keep one core each busy for as long as this object lives.
class CpuLoad {
  public:
    explicit CpuLoad(int processes) {
        for (int i = 0; i < processes; ++i) {
            auto* yes = new QProcess;
            yes->setStandardOutputFile(QProcess::nullDevice());
            // A test killed by its runner's timeout must not leave the load
            // running: the child dies with the test process.
            yes->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
            yes->start(QStringLiteral("yes"), {});
            if (yes->waitForStarted(5000)) ++started_;
            load_.push_back(yes);
        }
    }
    ~CpuLoad() {
        for (QProcess* yes : load_) {
            yes->kill();
            yes->waitForFinished(5000);
            delete yes;
        }
    }
    int Started() const { return started_; }

  private:
    std::vector<QProcess*> load_;
    int started_ = 0;
};

// Runs this thread's event loop for `ms` milliseconds.
void Wait(int ms) {
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

// The precondition of the sweep: a steady tone comes back at full scale.
TEST_F(RealAudioSweepTest, LoopCarriesASteadyToneAtFullScale) {
    const int loop = FindPulseDevice(false, "loop");
    const int mic = FindPulseDevice(true, "mic1");
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic, 0);
    TestEngine().generator.freqLeft = TestEngine().generator.freqRight = 1000.0f;
    OpenOutput(TestEngine(), loop);
    OpenInput(TestEngine(), 2, mic);
    ASSERT_TRUE(TestEngine().devices.outputOpen && TestEngine().devices.inputOpen[2]);
    StartPumpTimer(TestEngine());
    // Once the tone is back at full scale, the loop delivers for 2 s (the
    // rate over that time is tested).
    EXPECT_TRUE(WaitUntil(
        [] {
            std::lock_guard lock(TestEngine().lock);
            return std::abs(20.0 * std::log10(TestEngine().levels.left[2] / 32767.0)) <= 0.05;
        },
        std::chrono::seconds(10)));
    const int before = Input2Blocks.load();
    Wait(2000);
    StopPumpTimer(TestEngine());
    EXPECT_GE(Input2Blocks.load() - before, 17);
    EXPECT_NEAR(20.0 * std::log10(TestEngine().levels.left[2] / 32767.0), 0.0, 0.05);
    EXPECT_NEAR(20.0 * std::log10(TestEngine().levels.right[2] / 32767.0), 0.0, 0.05);
}

TEST_F(RealAudioSweepTest, FullSweepUnderFullCpuLoadReadsFullScaleAtEveryPoint) {
    const int loop = FindPulseDevice(false, "loop");
    const int mic = FindPulseDevice(true, "mic1");
    ASSERT_GE(loop, 0) << "no PulseAudio sink \"loop\"";
    ASSERT_GE(mic, 0) << "no PulseAudio source \"mic1\"";
    OpenOutput(TestEngine(), loop);
    OpenInput(TestEngine(), 2, mic);
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    StartPumpTimer(TestEngine());
    const CpuLoad load(2);
    ASSERT_EQ(load.Started(), 2) << "could not start the load processes";

    MenuSineSweep(TestEngine(), *testWindows);
    ASSERT_TRUE(dialogs.questions.isEmpty());

    // The main window's two timers, as far as the measurements are concerned.
    QTimer refresh, status, deadline;
    refresh.setInterval(100);
    status.setInterval(500);
    QObject::connect(&refresh, &QTimer::timeout, [this] { testWindows->RefreshSteps(); });
    QEventLoop loopDone;
    bool started = false;
    QObject::connect(&status, &QTimer::timeout, [&] {
        testWindows->StatusSteps();
        if (started && !TestEngine().measurements.sweepRunning) loopDone.quit();
    });
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loopDone, &QEventLoop::quit);

    // Let the loop fill, then start as the user would.
    QTimer::singleShot(1000, [&] {
        testWindows->Sweep().StartOrStop();
        started = true;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    refresh.start();
    status.start();
    // 140 s when every point finds its clean block at once; points wait on a
    // machine so loaded that the audio server leaves gaps, so allow more.
    deadline.start(600000);
    loopDone.exec();
    StopPumpTimer(TestEngine());

    // About ten blocks a second must have come in for the sweep to mean anything.
    const int blocks = Input2Blocks.load();
    std::printf("input 2 delivered %d blocks in %.1f s\n", blocks, elapsed.elapsed() / 1000.0);
    EXPECT_GE(blocks, elapsed.elapsed() / 100 - 20);
    ASSERT_EQ(TestEngine().measurements.sweepCount, 280);
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("sweep.csv"));
    ASSERT_TRUE(WriteSweepCsv(TestEngine()));
    ASSERT_EQ(ReadLines(TestEngine().folders.exportFileName).size(), 281);

    // Every exported point (1 ... 279) reads full scale: the loop is bit-exact
    // and a stored level comes from a block played wholly at the point's
    // frequency, however late the busy machine delivers it. A block that
    // straddles a frequency change would read low.
    int fullScale = 0;
    QStringList off;
    for (int i = 1; i < 280; ++i) {
        const double db = 20.0 * std::log10(TestEngine().measurements.sweepLevelLeft[i] / 32767.0);
        if (std::abs(db) <= 0.05)
            ++fullScale;
        else
            off << QStringLiteral("%1 Hz: %2 dB")
                       .arg(TestEngine().measurements.sweepFreqLeft[i])
                       .arg(db, 0, 'f', 3);
    }
    EXPECT_EQ(fullScale, 279) << off.join(QStringLiteral("; ")).toStdString();
    if (!off.isEmpty())
        std::printf("points off full scale: %s\n",
                    off.join(QStringLiteral("; ")).toUtf8().constData());
    std::printf("%d of 279 exported points within 0.05 dB of full scale\n", fullScale);
}

}  // namespace
