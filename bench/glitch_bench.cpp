// The glitch hunt's detector on a 48 kHz stereo recording of a 997 Hz tone
// with noise at -90 dBFS, fed in 20 ms blocks as a worker fed by the pump
// would be. One second holds exactly 997 periods, so the same second fed
// again and again is one unbroken tone. Reports how many times faster than
// real time the hunt runs on one core ("realtime_factor").
#include "measurements/glitch/glitch_hunt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace tonalyx::measurements;

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
constexpr int BlockFrames = 960;  // 20 ms

class CountingSink : public GlitchSink {
  public:
    void OnGlitch(const GlitchEvent&, const GlitchSnippet*) override { ++events; }
    int64_t events = 0;
};

template <class Sample>
std::vector<Sample> OneSecondOfTone(double scale) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, std::pow(10.0, -90.0 / 20.0) / std::sqrt(2.0));
    std::vector<Sample> samples(static_cast<size_t>(Rate) * Channels);
    for (int n = 0; n < Rate; ++n)
        for (int c = 0; c < Channels; ++c) {
            const double phase = 2.0 * std::numbers::pi * 997.0 * n / Rate + c;
            const double v = 0.5 * std::sin(phase) + noise(random);
            samples[static_cast<size_t>(n) * Channels + c] =
                static_cast<Sample>(std::nearbyint(v * 32767.0) * scale);
        }
    return samples;
}

template <class Sample>
void HuntSeconds(benchmark::State& state, double scale) {
    const std::vector<Sample> second = OneSecondOfTone<Sample>(scale);
    GlitchSettings settings;
    settings.sampleRate = Rate;
    settings.channels = Channels;
    CountingSink sink;
    GlitchHunt hunt(settings, sink);
    for (int k = 0; k < 2; ++k)  // locked on before timing
        for (int f = 0; f < Rate; f += BlockFrames)
            hunt.Feed(&second[static_cast<size_t>(f) * Channels], BlockFrames);
    int64_t seconds = 0;
    for (auto _ : state) {
        for (int f = 0; f < Rate; f += BlockFrames)
            hunt.Feed(&second[static_cast<size_t>(f) * Channels], BlockFrames);
        ++seconds;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(sink.events);
    state.counters["locked"] = hunt.Progress().channel[0].locked ? 1 : 0;
}

void BM_GlitchHuntFloat48kStereo(benchmark::State& state) {
    HuntSeconds<float>(state, 1.0 / 32768.0);
}
BENCHMARK(BM_GlitchHuntFloat48kStereo)->Unit(benchmark::kMillisecond);

void BM_GlitchHunt16Bit48kStereo(benchmark::State& state) { HuntSeconds<int16_t>(state, 1.0); }
BENCHMARK(BM_GlitchHunt16Bit48kStereo)->Unit(benchmark::kMillisecond);

}  // namespace
