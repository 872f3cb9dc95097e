// The whole report on the virtual loopback devices: the sequence played and
// recorded in one full-duplex run through the wave-device layer, with the path
// model as the device under test, every figure held to its analytic value, a
// delay between frames read to a fiftieth of a frame, and each fault of the
// path raising its finding and no other.
#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"
#include "report/loopback_report.h"
#include "support/manual_virtual_audio.h"
#include "report/report_analysis.h"
#include "synthetic_path.h"
#include "support/test_engine.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

using namespace tonalyx::report;
using namespace tonalyx::audio;
using namespace tonalyx;

namespace {

constexpr int AdvanceFrames = 2205;  // 50 ms of the virtual clock per look at the buffers

double Db(double ratio) { return 20.0 * std::log10(ratio); }

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Mean square, in LSB^2, of zero-mean Gaussian noise of rms `sigma` LSB after
// rounding to whole LSBs.
double QuantisedGaussianMeanSquare(double sigma) {
    double sum = 0.0;
    for (int k = 1; k < 64; ++k)
        sum += 2.0 * k * k * (Phi((k + 0.5) / sigma) - Phi((k - 0.5) / sigma));
    return sum;
}

class VirtualReport : public ManualVirtualAudioTest {
  protected:
    static ReportResults Run(const QString& pathText) {
        LoopbackPath path;
        QString error;
        EXPECT_TRUE(ParseLoopbackPath(pathText, &path, &error)) << error.toStdString();
        VirtualLoopback().SetPath(0, path);
        DuplexHooks hooks;
        hooks.wait = [] { VirtualLoopback().Advance(AdvanceFrames); };
        return RunLoopbackReport(WaveDevices(TestEngine()), {}, hooks);
    }
};

}  // namespace

// The unity path is bit-exact: the recording is the played sequence sample
// for sample, and the figures are those of the dithered 16-bit sequence.
TEST_F(VirtualReport, UnityPathIsBitTransparentAndShowsTheSequenceItself) {
    const ReportResults r = Run(QString());
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.verdict, Verdict::Pass) << r.verdictReasons.join('|').toStdString();
    EXPECT_TRUE(r.bitExact.checked);
    EXPECT_TRUE(r.bitExact.equal) << r.bitExact.text.toStdString();
    EXPECT_NEAR(r.latencyFrames, 0.0, 0.01);
    EXPECT_NEAR(r.driftPpm, 0.0, 0.01);
    // The floor of a dithered 16-bit sequence: TPDF dither (1/6 LSB^2) and
    // rounding (1/12 LSB^2), white, in the 20 Hz - 20 kHz share of the band,
    // against the -1 dBFS tone.
    const double floorDb =
        10 * std::log10(2.0 / 4.0 / (32768.0 * 32768.0) * 19980.5 / 22050.0) + 1.0;
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, -1.0, 0.01);
        EXPECT_LT(std::max(-f.responseMinDb, f.responseMaxDb), 0.01);
        EXPECT_NEAR(f.thdn.db, floorDb, 0.3);
        EXPECT_EQ(f.noise.bound, FigureBound::Silent);  // digital silence
        for (const auto& x : f.crosstalk) EXPECT_EQ(x->bound, FigureBound::Silent);
    }
}

// A delay between frames, read from the markers' chirp: 300.25 frames to a
// fiftieth of a frame.
TEST_F(VirtualReport, LatencyIsReadToAFractionOfAFrame) {
    for (const char* path : {"delay=300.25", "delay=300.25,noise=-90", "delay=1000.5,drift=20"}) {
        const ReportResults r = Run(QString::fromLatin1(path));
        ASSERT_TRUE(r.measured) << r.failure.toStdString();
        const double expected =
            QString::fromLatin1(path).contains(QLatin1String("1000.5")) ? 1000.5 : 300.25;
        EXPECT_NEAR(r.latencyFrames, expected, 0.02) << path;
        EXPECT_NEAR(r.latencyMs, 1000.0 * expected / 44100.0, 0.001) << path;
        EXPECT_TRUE(r.events.empty()) << path << ": " << r.dropout.text.toStdString();
        EXPECT_FALSE(r.bitExact.checked) << path;
    }
}

struct VirtualPathCase {
    const char* name;
    const char* path;
    double gainDb, crosstalkDb, h2Db, h3Db, noiseDbfs, lowpassHz, driftPpm;
    int delay;
};

void PrintTo(const VirtualPathCase& c, std::ostream* os) { *os << c.name; }

class VirtualReportPaths : public VirtualReport,
                           public ::testing::WithParamInterface<VirtualPathCase> {};

TEST_P(VirtualReportPaths, FiguresMatchThePathModel) {
    const VirtualPathCase& c = GetParam();
    const ReportResults r = Run(QString::fromLatin1(c.path));
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_TRUE(r.Healthy()) << r.verdictReasons.join('|').toStdString();
    EXPECT_NEAR(r.latencyFrames, c.delay, c.lowpassHz > 0 ? 0.5 : 0.02);
    EXPECT_NEAR(r.driftPpm, c.driftPpm, 0.1);

    const double k = c.crosstalkDb > -300 ? std::pow(10.0, c.crosstalkDb / 20.0) : 0.0;
    const double a = std::pow(10.0, -1.0 / 20.0) * (1.0 + k);  // both channels play the tone
    const double a2 = c.h2Db > -300 ? PolynomialA2(c.h2Db) : 0.0;
    const double a3 = c.h3Db > -300 ? PolynomialA3(c.h3Db) : 0.0;
    auto lines = PolynomialLines(a, ReportToneHz, 0.0, 1.0, a2, a3);
    auto filter = [&](double hz) {
        return c.lowpassHz > 0 ? LowpassMagnitude(hz, c.lowpassHz, 44100) : 1.0;
    };
    const double fundamental = lines[997] * filter(997);
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, Db(fundamental) + c.gainDb, 0.02);
        if (a2 > 0) {
            EXPECT_NEAR(f.harmonic[0]->db, Db(lines[1994] * filter(1994) / fundamental), 0.2);
        }
        if (a3 > 0) {
            EXPECT_NEAR(f.harmonic[1]->db, Db(lines[2991] * filter(2991) / fundamental), 0.2);
        }
        if (k > 0) {
            for (const auto& x : f.crosstalk) EXPECT_NEAR(x->db, c.crosstalkDb, 0.3);
        }
        if (c.noiseDbfs > -300) {
            // Silence: the path's Gaussian noise rounded to 16 bits, white.
            const double sigma = std::pow(10.0, c.noiseDbfs / 20.0) / std::sqrt(2.0) * 32768.0;
            const double ms = QuantisedGaussianMeanSquare(sigma) / (32768.0 * 32768.0);
            double aShare = 0.0;
            for (double hz = 20.0; hz <= 20000.0; hz += 0.5) aShare += ReferenceAWeight(hz) * 0.5;
            EXPECT_NEAR(f.noise.db, 10 * std::log10(2 * ms * 19980.5 / 22050.0), 0.2);
            EXPECT_NEAR(f.noiseWeighted.db, 10 * std::log10(2 * ms * aShare / 22050.0), 0.2);
        }
        if (c.lowpassHz > 0) {
            const double ref = filter(1000.0);
            for (const CurvePoint& p : f.response)
                EXPECT_NEAR(p.db, Db(filter(p.hz) / ref), 0.02) << p.hz;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VirtualReportPaths,
    ::testing::Values(
        VirtualPathCase{
            "example",
            "gain=-6,delay=300,lowpass=15000,h2=-80,h3=-90,noise=-100,crosstalk=-70,drift=50", -6,
            -70, -80, -90, -100, 15000, 50, 300},
        VirtualPathCase{"example_without_drift",
                        "gain=-6,delay=300,lowpass=15000,h2=-80,h3=-90,noise=-100,crosstalk=-70",
                        -6, -70, -80, -90, -100, 15000, 0, 300},
        VirtualPathCase{"loud_noise_slow_clock", "delay=4000,noise=-80,drift=-200", 0, -400, -400,
                        -400, -80, 0, -200, 4000},
        VirtualPathCase{"distortion", "delay=1,h2=-60,h3=-70,crosstalk=-50", 0, -50, -60, -70, -400,
                        0, 0, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct VirtualFaultCase {
    const char* name;
    const char* path;
    bool clipping, dropout, resampling;
    Verdict verdict;
};

void PrintTo(const VirtualFaultCase& c, std::ostream* os) { *os << c.name; }

class VirtualReportFaults : public VirtualReport,
                            public ::testing::WithParamInterface<VirtualFaultCase> {};

TEST_P(VirtualReportFaults, EachFaultRaisesItsFindingAndNoOther) {
    const VirtualFaultCase& c = GetParam();
    const ReportResults r = Run(QString::fromLatin1(c.path));
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    EXPECT_EQ(r.clipping.raised, c.clipping) << r.clipping.text.toStdString();
    EXPECT_EQ(r.dropout.raised, c.dropout) << r.dropout.text.toStdString();
    EXPECT_EQ(r.resampling.raised, c.resampling) << r.resampling.text.toStdString();
    EXPECT_EQ(r.verdict, c.verdict) << r.verdictReasons.join('|').toStdString();
    EXPECT_EQ(r.ok, c.verdict != Verdict::Fail);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VirtualReportFaults,
    ::testing::Values(VirtualFaultCase{"clipping", "gain=3", true, false, false, Verdict::Fail},
                      VirtualFaultCase{"no_clipping_just_below", "gain=0.9", false, false, false,
                                       Verdict::Pass},
                      VirtualFaultCase{"dropped_block", "delay=100,drop=400000", false, true, false,
                                       Verdict::Fail},
                      VirtualFaultCase{"resampled_48000_to_44100", "resample=48000", false, false,
                                       true, Verdict::Warn},
                      // The delay keeps the path's interpolator from reaching frames not
                      // yet played (it reads them as silence, and the report finds that).
                      VirtualFaultCase{"drift_is_not_resampling", "delay=100,drift=300", false,
                                       false, false, Verdict::Pass}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The block the path loses is found where it was lost: 4410 frames, placed
// to the frame, and the clock is not read as drifting for it.
TEST_F(VirtualReport, ALostBlockIsPlacedToTheFrame) {
    const ReportResults r = Run(QStringLiteral("delay=100,drop=400000"));
    ASSERT_EQ(r.events.size(), 1u) << r.dropout.text.toStdString();
    EXPECT_EQ(r.events[0].kind, EventKind::Drop);
    EXPECT_EQ(r.events[0].frames, 4410);
    EXPECT_EQ(r.events[0].channel, -1);
    // The path counts from its first frame, which the capture took at the
    // start of the run.
    EXPECT_LE(std::llabs(r.events[0].frame - 400000), 1) << r.events[0].frame;
    EXPECT_NEAR(r.driftPpm, 0.0, 0.1);
}

// A device that cannot be opened, or a recording queue that runs full, fails
// the run in words.
TEST_F(VirtualReport, RunFailsInWordsWhenADeviceFailsOrABlockIsLost) {
    DuplexHooks idle;
    idle.wait = [] {};
    VirtualLoopback().FailNextOpen(WaveErrorBusy);
    ReportResults r = RunLoopbackReport(WaveDevices(TestEngine()), {}, idle);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.failure.contains(QStringLiteral("playback device could not be opened")));
    EXPECT_TRUE(r.failure.contains(WaveErrorText(WaveErrorBusy)));

    // The program looks at its buffers only after four seconds of sound: more
    // than its 0.8 s of buffers and the device's 3 s backlog hold.
    DuplexHooks late;
    late.wait = [] { VirtualLoopback().Advance(4 * 44100); };
    r = RunLoopbackReport(WaveDevices(TestEngine()), {}, late);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.failure.contains(QStringLiteral("The recording lost a block")))
        << r.failure.toStdString();

    ReportSettings s;
    s.sequence.rate = 48000;
    r = RunLoopbackReport(WaveDevices(TestEngine()), s, idle);
    EXPECT_FALSE(r.ok);
    // The virtual devices take only 44100 Hz 16-bit: the message names the
    // format asked for.
    EXPECT_EQ(r.failure.toStdString(),
              "The playback device could not be opened for 48000 Hz s16: The audio device does "
              "not take it.");
}

TEST(LoopbackPathText, ReadsEverySettingAndRefusesWhatItDoesNotKnow) {
    LoopbackPath p;
    QString error;
    ASSERT_TRUE(ParseLoopbackPath(QStringLiteral("gain=-6, delay=300,lowpass=15000,h2=-80,h3=-90,"
                                                 "noise=-100,crosstalk=-70,drift=50,drop=9"),
                                  &p, &error));
    EXPECT_NEAR(p.gain[0], 0.501187, 1e-6);
    EXPECT_EQ(p.gain[1], p.gain[0]);
    EXPECT_EQ(p.delayFrames[1], 300);
    EXPECT_EQ(p.delayFraction, 0.0);
    EXPECT_EQ(p.filter, LoopbackPath::Filter::LowPass);
    EXPECT_EQ(p.cornerHz, 15000.0);
    EXPECT_NEAR(p.h2, 2e-4, 1e-12);
    EXPECT_NEAR(p.h3, 4 * 3.16228e-5, 1e-9);
    EXPECT_NEAR(p.noiseRms, 1e-5 / std::sqrt(2.0) * 32768, 1e-9);
    EXPECT_NEAR(p.crosstalk, 3.16228e-4, 1e-9);
    EXPECT_NEAR(p.clockRatio, 1 / 1.00005, 1e-12);
    EXPECT_EQ(p.dropAt, 9);
    ASSERT_TRUE(ParseLoopbackPath(QStringLiteral("delay=300.25"), &p, &error));
    EXPECT_EQ(p.delayFrames[0], 300);
    EXPECT_DOUBLE_EQ(p.delayFraction, 0.25);
    ASSERT_TRUE(ParseLoopbackPath(QString(), &p, &error));
    EXPECT_EQ(p.clockRatio, 1.0);
    EXPECT_EQ(p.h2, 0.0);

    for (const char* bad : {"gain", "gain=loud", "volume=3", "delay=-1", "lowpass=100,highpass=10",
                            "h2=6", "drift=1e9"}) {
        error.clear();
        EXPECT_FALSE(ParseLoopbackPath(QString::fromLatin1(bad), &p, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

namespace {

// The virtual devices, with streams that report themselves broken (their
// device or audio server gone) once `breakAfter` frames of the clock have
// passed; they move sound as before, so only the broken mark can end a run.
class BreakingDevices : public WaveDeviceLayer {
  public:
    BreakingDevices(bool breakPlayback, int64_t breakAfter)
        : breakPlayback_(breakPlayback), breakAfter_(breakAfter) {}

    int InputDeviceCount() override { return VirtualLoopback().InputDeviceCount(); }
    int OutputDeviceCount() override { return VirtualLoopback().OutputDeviceCount(); }
    QStringList InputDeviceIds() override { return VirtualLoopback().InputDeviceIds(); }
    QStringList OutputDeviceIds() override { return VirtualLoopback().OutputDeviceIds(); }
    DeviceCaps InputDeviceCaps(int d) override { return VirtualLoopback().InputDeviceCaps(d); }
    DeviceCaps OutputDeviceCaps(int d) override { return VirtualLoopback().OutputDeviceCaps(d); }
    int OpenInput(int device, const WaveFormat& format,
                  std::unique_ptr<WaveStream>* stream) override {
        return Wrap(VirtualLoopback().OpenInput(device, format, stream), !breakPlayback_, stream);
    }
    int OpenOutput(int device, const WaveFormat& format,
                   std::unique_ptr<WaveStream>* stream) override {
        return Wrap(VirtualLoopback().OpenOutput(device, format, stream), breakPlayback_, stream);
    }

  private:
    class Stream : public WaveStream {
      public:
        Stream(std::unique_ptr<WaveStream> inner, bool breaks, int64_t breakAt)
            : inner_(std::move(inner)), breaks_(breaks), breakAt_(breakAt) {}
        int Queue(WaveBufferHeader* h) override { return inner_->Queue(h); }
        void Start() override { inner_->Start(); }
        void Reset() override { inner_->Reset(); }
        uint64_t LostFrames() override { return inner_->LostFrames(); }
        uint64_t Underruns() override { return inner_->Underruns(); }
        bool Broken() override { return breaks_ && VirtualLoopback().Now() >= breakAt_; }
        uint32_t Volume() override { return inner_->Volume(); }
        void SetVolume(uint32_t v) override { inner_->SetVolume(v); }

      private:
        std::unique_ptr<WaveStream> inner_;
        bool breaks_;
        int64_t breakAt_;
    };

    int Wrap(int code, bool breaks, std::unique_ptr<WaveStream>* stream) {
        if (code == WaveOk)
            *stream = std::make_unique<Stream>(std::move(*stream), breaks,
                                               VirtualLoopback().Now() + breakAfter_);
        return code;
    }

    bool breakPlayback_;
    int64_t breakAfter_;
};

}  // namespace

// A stream that fails for good (its device unplugged, the audio server
// killed) ends the run at once with the reason, for either direction.
TEST_F(VirtualReport, ABrokenStreamEndsTheRunWithTheReason) {
    for (const bool playback : {false, true}) {
        SCOPED_TRACE(playback ? "playback" : "recording");
        BreakingDevices devices(playback, 3 * 44100);
        DuplexHooks hooks;
        hooks.wait = [] { VirtualLoopback().Advance(AdvanceFrames); };
        const ReportResults r = RunLoopbackReport(devices, {}, hooks);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failure.toStdString(),
                  (QStringLiteral("The %1 device went away during the run (it was removed, or "
                                  "the audio server stopped). The run is not valid.")
                       .arg(playback ? QStringLiteral("playback") : QStringLiteral("recording")))
                      .toStdString());
        VirtualLoopback().Restore();
    }
}

// A recording device that stops delivering ends the run within seconds of
// real time, also when the caller's wait hook keeps a clock of its own going
// (as the command line and the window both set one).
TEST_F(VirtualReport, ASilentDeviceEndsTheRunAlsoWithAWaitHook) {
    std::atomic<bool> cancel{false};
    int looks = 0;
    QElapsedTimer clock;
    clock.start();
    DuplexHooks hooks;
    hooks.cancel = &cancel;
    hooks.wait = [&] {
        VirtualLoopback().Advance(AdvanceFrames);
        if (++looks == 40) VirtualLoopback().SetDevicesPresent(0, true);  // 2 s into the run
        // A run that never ends by itself is stopped, so the test fails
        // instead of waiting for ever.
        if (clock.elapsed() > 30000) cancel = true;
    };
    const ReportResults r = RunLoopbackReport(WaveDevices(TestEngine()), {}, hooks);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(
        r.failure.startsWith(QStringLiteral("The recording device delivered nothing for 3 s")))
        << r.failure.toStdString();
    EXPECT_LT(clock.elapsed(), 10000);
}
