// How well the full-duplex run ties the capture to the first played frame on
// a real loop: runs a short sequence with one click N times and prints where
// the click comes back in each run, and the spread of those delays.
//
//   XDG_RUNTIME_DIR=<the loop's folder> clock_tie [RUNS] [OUTPUT] [INPUT]
//
// OUTPUT and INPUT are device names (default "loop" and "mic1", the test
// loop of scripts/audio-loop and scripts/pipewire-loop). Each run takes
// about 7 s. Exits 1 when a run fails or the click does not come back.
#include "audio/audio_backend.h"
#include "report/duplex_run.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace tonalyx::report;
using namespace tonalyx::audio;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString outputName = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("loop");
    const QString inputName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("mic1");
    const auto owned = std::make_unique<tonalyx::Engine>();
    tonalyx::Engine& engine = *owned;
    UseVirtualAudio(engine, false);
    WaveDeviceLayer& layer = WaveDevices(engine);
    const int output = static_cast<int>(layer.OutputDeviceIds().indexOf(outputName));
    const int input = static_cast<int>(layer.InputDeviceIds().indexOf(inputName));
    if (output < 0 || input < 0) {
        std::fprintf(stderr, "clock_tie: no playback device '%s' or recording device '%s'\n",
                     qPrintable(outputName), qPrintable(inputName));
        return 1;
    }

    constexpr int Rate = 44100;
    constexpr long long ClickAt = Rate / 2;
    StereoSignal sequence;
    sequence.rate = Rate;
    sequence.left.assign(6 * Rate, 0.0);
    sequence.right.assign(6 * Rate, 0.0);
    sequence.left[ClickAt] = sequence.right[ClickAt] = 0.5;

    std::vector<double> delaysMs;
    bool missed = false;
    for (int run = 1; run <= runs; ++run) {
        const DuplexResult r = RunDuplex(layer, {output, input, SampleFormat::S16}, sequence);
        if (!r.ok) {
            std::fprintf(stderr, "run %d failed: %s\n", run, qPrintable(r.failure));
            return 1;
        }
        const std::vector<double>& left = r.capture.left;
        const auto peak =
            std::max_element(left.begin(), left.end(),
                             [](double a, double b) { return std::abs(a) < std::abs(b); }) -
            left.begin();
        if (left.empty() || std::abs(left[static_cast<size_t>(peak)]) < 0.25) {
            std::printf("run %2d: the click did not come back (tied %s, start gap %.3f ms)\n", run,
                        r.clockTied ? "yes" : "no", r.startGapMs);
            missed = true;
            continue;
        }
        const double delayMs = 1000.0 * static_cast<double>(peak - ClickAt) / Rate;
        delaysMs.push_back(delayMs);
        std::printf("run %2d: delay %8.3f ms (%lld frames), tied %s, start gap %8.3f ms\n", run,
                    delayMs, static_cast<long long>(peak - ClickAt), r.clockTied ? "yes" : "no",
                    r.startGapMs);
        std::fflush(stdout);
    }
    if (delaysMs.empty()) return 1;
    const auto [lo, hi] = std::minmax_element(delaysMs.begin(), delaysMs.end());
    std::printf("%zu runs: delay %.3f to %.3f ms, spread %.3f ms\n", delaysMs.size(), *lo, *hi,
                *hi - *lo);
    return missed ? 1 : 0;
}
