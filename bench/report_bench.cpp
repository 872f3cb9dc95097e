// The loopback report's analysis of one recorded sequence (44100 Hz, 16-bit,
// about 18 s): the target is at most 1 s on the project's machine.
#include "report/report_analysis.h"
#include "report/test_sequence.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AnalyseRecording(benchmark::State& state) {
    const SequenceLayout layout = MakeSequenceLayout({});
    StereoSignal capture = RenderSequence(layout, 1.0, 1000);
    for (auto* channel : {&capture.left, &capture.right})
        for (double& v : *channel) v = QuantizeSample(0.5 * v, SampleFormat::S16);
    for (auto _ : state) {
        ReportResults r = AnalyseRecording(layout, capture, SampleFormat::S16);
        if (!r.ok) state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AnalyseRecording)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
