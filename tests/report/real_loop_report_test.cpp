// The report on the real loop of scripts/audio-loop or scripts/pipewire-loop
// (null sink "loop", its monitor remapped as "mic1"), in real time: about
// 21 s a run. The loop is bit-exact, so the recording is the played sequence
// sample for sample and the figures are those of the dithered 16-bit
// sequence; at other rates the server converts, and the report finds that.
#include "audio/audio_backend.h"
#include "report/loopback_report.h"
#include "report/report_analysis.h"
#include "report/report_writers.h"

#include "support/pulse_loop.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace {

struct LoopRun {
    ReportResults results;
    long long clickLatency = 0;  // where the click came back, minus where it was played
    double clickValue = 0.0;     // its sample there, left channel
    bool clockTied = false;      // the capture starts at the first played frame
    double startGapMs = 0.0;     // first played minus first captured frame
};

// One report run of the sequence with a click of its own: a lone half-scale
// sample in the silent lead-in, 0.15 s before the first marker. The click and
// the marker travel through the same run, so where the click comes back
// measures the same output-to-input delay as the marker correlation does, by
// a method that shares nothing with it.
LoopRun RunOnLoop(int loop, int mic1) {
    constexpr long long ClickAt = 2205;
    constexpr double Click = 0.5;
    const SequenceLayout layout = MakeSequenceLayout({});
    StereoSignal sequence = PlayedSequence(layout, SampleFormat::S16, true);
    sequence.left[ClickAt] = sequence.right[ClickAt] = Click;
    LoopRun run;
    const DuplexResult duplex =
        RunDuplex(WaveDevices(TestEngine()), {loop, mic1, SampleFormat::S16}, sequence);
    if (!duplex.ok) {
        run.results.failure = duplex.failure;
        return run;
    }
    run.results = AnalyseRecording(layout, duplex.capture,
                                   {SampleFormat::S16, SampleFormat::S16, true, Weighting::A});
    run.clockTied = duplex.clockTied;
    run.startGapMs = duplex.startGapMs;
    // The loudest sample before the first marker's start comes back.
    const std::vector<double>& left = duplex.capture.left;
    const long long before = std::min<long long>(layout.markerStarts[0] + run.results.latencyFrames,
                                                 static_cast<long long>(left.size()));
    long long peak = 0;
    for (long long n = 0; n < before; ++n)
        if (std::abs(left[n]) > std::abs(left[peak])) peak = n;
    run.clickLatency = peak - ClickAt;
    run.clickValue = left[peak];
    return run;
}

// A run the machine spoiled: held up for longer than the streams' buffers
// last, the playback ran dry or the recording overflowed, and the run failed
// saying so and asking for another; or the test server itself, late on a
// loaded machine, dropped a whole period of the loop (PipeWire's graph then
// loses a quantum), which the run's health found and failed on. Such a run
// is made again, up to three times in all; any other failure stands.
bool SpoiledByLoad(const ReportResults& results) {
    return !results.ok && (results.failure.contains(QLatin1String("run it again with less load")) ||
                           results.failure.startsWith(QLatin1String(
                               "The run's own health says its figures are suspect: Dropout:")));
}

const ReportResults& ResultsOf(const ReportResults& results) { return results; }
const ReportResults& ResultsOf(const LoopRun& run) { return run.results; }

// `run()` made again while the load spoiled it.
template <typename Run>
auto Unspoiled(Run run) {
    auto made = run();
    for (int attempt = 2; attempt <= 3 && SpoiledByLoad(ResultsOf(made)); ++attempt) {
        std::cout << ResultsOf(made).failure.toStdString() << " Running again.\n";
        made = run();
    }
    return made;
}

}  // namespace

TEST(RealLoopReport, BitExactLoopGivesTheSequenceFiguresTwiceAlike) {
    EnsurePulseLoop();
    UseVirtualAudio(TestEngine(), false);
    const int loop = FindPulseDevice(false, "loop"), mic1 = FindPulseDevice(true, "mic1");
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic1, 0);

    const LoopRun one = Unspoiled([&] { return RunOnLoop(loop, mic1); });
    ASSERT_TRUE(one.results.ok) << one.results.failure.toStdString();
    const LoopRun two = Unspoiled([&] { return RunOnLoop(loop, mic1); });
    ASSERT_TRUE(two.results.ok) << two.results.failure.toStdString();
    const ReportResults &first = one.results, &second = two.results;

    // The dithered 16-bit floor: TPDF dither and rounding, 1/4 LSB^2, white,
    // 20 Hz - 20 kHz, against the -1 dBFS tone: -92.75 dB.
    const double floorDb =
        10 * std::log10(2.0 / 4.0 / (32768.0 * 32768.0) * 19980.5 / 22050.0) + 1.0;
    for (const ReportResults* r : {&first, &second}) {
        EXPECT_TRUE(r->Healthy()) << r->verdictReasons.join('|').toStdString();
        // Bit-transparent but for the click the test put into the lead-in,
        // which the played sequence the analysis compares with does not hold.
        EXPECT_TRUE(r->bitExact.checked) << r->bitExact.text.toStdString();
        EXPECT_EQ(r->bitExact.differingSamples, 2) << r->bitExact.text.toStdString();
        EXPECT_EQ(r->bitExact.maxDifferenceLsb, 16384.0);
        for (const ChannelFigures& f : r->channel) {
            EXPECT_LT(std::max(-f.responseMinDb, f.responseMaxDb), 0.01);
            EXPECT_NEAR(f.thdn.db, floorDb, 0.3);
        }
        std::cout << "latency " << r->latencyFrames << " frames, " << r->latencyMs << " ms; THD+N "
                  << r->channel[0].thdn.db << " / " << r->channel[1].thdn.db << " dB (floor "
                  << floorDb << ")\n";
    }
    // The capture is tied to the first played frame by the server's clock, so
    // the latency is the loop's own and repeats from run to run, although the
    // time between the two streams' starts changes by up to a quarter of a
    // second: within a millisecond on both servers (whose null sinks hand the
    // sound over in pieces of 46 to 67 ms). The click in the same run sees
    // the same delay; the loop is bit-exact, so it comes back whole and on
    // the very frame the markers say.
    EXPECT_TRUE(one.clockTied);
    EXPECT_TRUE(two.clockTied);
    // The playback waits for the recording's first sound, so the capture
    // holds the lead-in from its very first frame (and the click in it).
    EXPECT_GE(one.startGapMs, 0.0);
    EXPECT_GE(two.startGapMs, 0.0);
    EXPECT_NEAR(first.latencyMs, second.latencyMs, 1.0);
    for (const LoopRun* run : {&one, &two}) {
        std::cout << "click cross-check " << run->clickLatency << " frames; capture started "
                  << run->startGapMs << " ms before the first played frame\n";
        EXPECT_EQ(run->clickValue, 0.5);
        EXPECT_NEAR(run->results.latencyFrames, run->clickLatency, 0.05)
            << "markers " << run->results.latencyFrames << ", click " << run->clickLatency;
        // A null sink's monitor carries the sound it plays at once: the
        // loop's own latency is nil, and a tie off by one of the pieces
        // would show here as 46 ms or more.
        EXPECT_LE(std::abs(run->results.latencyMs), 2.0);
    }

    const auto a = ReportFigureRows(first), b = ReportFigureRows(second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Figures at the sequence's own rounding-noise floor (harmonics near
        // -130 dB) are noise, not the path; they are left out.
        if (!a[i].unit.startsWith(QLatin1String("dB")) || a[i].value.value_or(0) < -120.0 ||
            a[i].bound != FigureBound::None || b[i].bound != FigureBound::None)
            continue;
        ASSERT_EQ(a[i].value.has_value(), b[i].value.has_value()) << a[i].key.toStdString();
        if (a[i].value) {
            EXPECT_NEAR(*a[i].value, *b[i].value, 0.05) << a[i].key.toStdString();
        }
    }
}

// Other rates and sample formats through the same loop. The loop itself runs
// at 44100 Hz 16-bit, so the audio system converts on the way out and back:
// the figures are those of that conversion, not of a bit-exact path, and the
// report says so (a rate conversion, with its evidence); but the run must be
// whole and the tone must come back at its level and frequency.
struct FormatCase {
    int rate;
    SampleFormat format;
};

class RealLoopReportFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RealLoopReportFormat, RunsWholeAtTheRateAndFormatAskedFor) {
    EnsurePulseLoop();
    UseVirtualAudio(TestEngine(), false);
    const int loop = FindPulseDevice(false, "loop"), mic1 = FindPulseDevice(true, "mic1");
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic1, 0);
    ReportSettings settings;
    settings.outputDevice = loop;
    settings.inputDevice = mic1;
    settings.sequence.rate = GetParam().rate;
    settings.format = GetParam().format;
    const ReportResults r =
        Unspoiled([&] { return RunLoopbackReport(WaveDevices(TestEngine()), settings); });
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.settings.rate, GetParam().rate);
    EXPECT_EQ(r.format, GetParam().format);
    EXPECT_FALSE(r.dropout.raised) << r.dropout.text.toStdString();
    EXPECT_FALSE(r.clipping.raised) << r.clipping.text.toStdString();
    const bool converted = GetParam().rate != 44100;
    EXPECT_EQ(r.resampling.raised, converted) << r.resampling.text.toStdString();
    EXPECT_NE(r.verdict, Verdict::Fail) << r.verdictReasons.join('|').toStdString();
    EXPECT_LE(std::abs(r.driftPpm), 1.0);
    EXPECT_TRUE(r.clockTied);
    EXPECT_LE(std::abs(r.latencyMs), 100.0);
    // The loop runs at 44100 Hz: the server said before the run that it
    // converts both ways.
    if (GetParam().rate != 44100) {
        const QString rates = QStringLiteral("44100 \u2192 %1 Hz").arg(GetParam().rate);
        EXPECT_TRUE(r.serverConversion.contains(rates)) << r.serverConversion.toStdString();
    }
    // The audio system's rate conversion (its default, fast resampler) is
    // the worst part of the path: -69 to -78 dB THD+N at 48 kHz, about -84 dB at
    // 96 kHz; at 44.1 kHz only the loop's 16 bits remain.
    const double thdnBound = GetParam().rate == 44100 ? -97.0 : -60.0;
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, -1.0, 0.1);
        EXPECT_LT(f.thdn.db, thdnBound);
    }
    std::cout << GetParam().rate << " Hz " << SampleFormatName(GetParam().format).toStdString()
              << ": " << r.resampling.text.toStdString() << " latency " << r.latencyMs
              << " ms, THD+N " << r.channel[0].thdn.db << " dB, response "
              << r.channel[0].responseMinDb << " / " << r.channel[0].responseMaxDb << " dB\n";
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, RealLoopReportFormat,
                         testing::Values(FormatCase{48000, SampleFormat::F32},
                                         FormatCase{96000, SampleFormat::S24},
                                         FormatCase{44100, SampleFormat::F32}),
                         [](const testing::TestParamInfo<FormatCase>& testCase) {
                             return std::to_string(testCase.param.rate) + "Hz" +
                                    SampleFormatName(testCase.param.format).toStdString();
                         });
