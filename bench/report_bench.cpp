// The loopback report's analysis of one recorded sequence: a 25 s recording
// at 96 kHz (the longest a run records at the highest rate), 24-bit, noise
// at -110 dBFS and a clock 20 ppm fast; and the same length from a
// bit-transparent path (the played sequence itself, which the analysis then
// makes again and compares sample for sample). The target is at most 1 s on
// one core.
#include "report/report_analysis.h"
#include "report/test_sequence.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tonalyx::report;

namespace {

StereoSignal Recording(int rate, double seconds) {
    const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
    StereoSignal capture = RenderSequence(layout, 1.0 / (1.0 + 20e-6), 0.3 * rate,
                                          static_cast<long long>(seconds * rate));
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, std::pow(10.0, -110.0 / 20.0) / std::sqrt(2.0));
    for (auto* channel : {&capture.left, &capture.right})
        for (double& v : *channel) v = QuantizeSample(0.5 * v + noise(random), SampleFormat::S24);
    return capture;
}

void AnalyseOnce(benchmark::State& state, int rate, double seconds) {
    const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
    const StereoSignal capture = Recording(rate, seconds);
    const AnalysisSettings settings{SampleFormat::S24, SampleFormat::S24, true, Weighting::A};
    for (auto _ : state) {
        ReportResults r = AnalyseRecording(layout, capture, settings);
        if (!r.measured) state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(r);
    }
}

void BM_Analyse25sAt96k(benchmark::State& state) { AnalyseOnce(state, 96000, 25.0); }
BENCHMARK(BM_Analyse25sAt96k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Analyse25sAt96kTransparent(benchmark::State& state) {
    const SequenceLayout layout = MakeSequenceLayout({96000, -1.0});
    StereoSignal capture = PlayedSequence(layout, SampleFormat::S24, true);
    for (auto* channel : {&capture.left, &capture.right}) {
        channel->insert(channel->begin(), 4800, 0.0);
        channel->resize(25 * 96000, 0.0);
    }
    const AnalysisSettings settings{SampleFormat::S24, SampleFormat::S24, true, Weighting::A};
    for (auto _ : state) {
        ReportResults r = AnalyseRecording(layout, capture, settings);
        if (!r.bitExact.equal) state.SkipWithError("not bit-transparent");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Analyse25sAt96kTransparent)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Analyse20sAt44k(benchmark::State& state) { AnalyseOnce(state, 44100, 20.0); }
BENCHMARK(BM_Analyse20sAt44k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
