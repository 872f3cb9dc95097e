// The report on the real PulseAudio loop of scripts/audio-loop (null sink
// "loop", its monitor remapped as "mic1"), in real time: about 21 s a run.
// The loop is bit-exact, so the figures are those of the 16-bit sequence.
#include "audio/audio_backend.h"
#include "report/loopback_report.h"
#include "report/report_writers.h"

#include "support/pulse_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ReportResults RunOnLoop(int loop, int mic1) {
    ReportSettings settings;
    settings.outputDevice = loop;
    settings.inputDevice = mic1;
    return RunLoopbackReport(WaveDevices(), settings);
}

// A lone full-scale sample played in its own run: where it comes back.
long long PulseLatency(int loop, int mic1) {
    StereoSignal pulse;
    pulse.left.assign(44100, 0.0);
    pulse.right.assign(44100, 0.0);
    constexpr long long At = 4410;
    pulse.left[At] = pulse.right[At] = 0.5;
    const DuplexResult run = RunDuplex(WaveDevices(), {loop, mic1, SampleFormat::S16}, pulse);
    if (!run.ok) return -1;
    long long peak = 0;
    for (size_t n = 0; n < run.capture.left.size(); ++n)
        if (std::abs(run.capture.left[n]) > std::abs(run.capture.left[peak])) peak = n;
    return peak - At;
}

}  // namespace

TEST(RealLoopReport, BitExactLoopGivesTheSequenceFiguresTwiceAlike) {
    EnsurePulseLoop();
    UseVirtualAudio(false);
    const int loop = FindPulseDevice(false, "loop"), mic1 = FindPulseDevice(true, "mic1");
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic1, 0);

    const ReportResults first = RunOnLoop(loop, mic1);
    ASSERT_TRUE(first.ok) << first.failure.toStdString();
    const ReportResults second = RunOnLoop(loop, mic1);
    ASSERT_TRUE(second.ok) << second.failure.toStdString();
    const long long pulse = PulseLatency(loop, mic1);

    // The 16-bit floor: rounding error of 1/12 LSB^2, white, 20 Hz - 20 kHz,
    // against the -1 dBFS tone: -97.52 dB.
    const double floorDb =
        10 * std::log10(2.0 / 12.0 / (32768.0 * 32768.0) * 19980.5 / 22050.0) + 1.0;
    for (const ReportResults* r : {&first, &second}) {
        EXPECT_TRUE(r->Healthy()) << r->clipping.text.toStdString() << r->dropout.text.toStdString()
                                  << r->resampling.text.toStdString();
        for (const ChannelFigures& f : r->channel) {
            EXPECT_LT(std::max(-f.responseMinDb, f.responseMaxDb), 0.01);
            EXPECT_NEAR(f.thdnDb, floorDb, 0.5);
        }
        std::cout << "latency " << r->latencyFrames << " frames, " << r->latencyMs << " ms; THD+N "
                  << r->channel[0].thdnDb << " / " << r->channel[1].thdnDb << " dB (floor "
                  << floorDb << ")\n";
    }
    std::cout << "pulse cross-check " << pulse << " frames\n";
    // What the program sees as latency is the loop's delay plus the time
    // between the two streams' starts, which changes from run to run (runs
    // here gave -69 to 471 frames), so the pulse run, a run of its own, is
    // held to the same range rather than to the same frame.
    for (long long latency : {first.latencyFrames, second.latencyFrames, pulse})
        EXPECT_LE(std::llabs(latency), 0.1 * 44100);

    const auto a = ReportFigureRows(first), b = ReportFigureRows(second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Figures at the sequence's own rounding-noise floor (harmonics near
        // -130 dB) are noise, not the path; they are left out.
        if (!a[i].unit.startsWith(QLatin1String("dB")) || a[i].value.value_or(0) < -120.0) continue;
        ASSERT_EQ(a[i].value.has_value(), b[i].value.has_value()) << a[i].figure.toStdString();
        if (a[i].value) {
            EXPECT_NEAR(*a[i].value, *b[i].value, 0.05) << a[i].figure.toStdString();
        }
    }
}
