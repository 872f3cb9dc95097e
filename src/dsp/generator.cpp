// Test-signal generator, run under AudioLock on the pump thread (or on the UI
// thread when the playback device opens and queues its first two blocks).
#include "generator.h"

#include "core/state.h"
#include "tone_block_tie.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int NoiseLow = 0, NoiseHigh = 65533;  // range of one noise draw

// Seeded once at program start, so the noise differs from run to run. The
// engine and the distribution hold no heap memory, so drawing never allocates.
std::mt19937 NoiseEngine{std::random_device{}()};
std::uniform_int_distribution<int> NoiseDraw{NoiseLow, NoiseHigh};

// A full-scale sine (level 0 dB) is exactly 32767 x sin, as always.
double SineAmplitude(double levelDb) {
    return levelDb == 0.0 ? double{FullScale} : FullScale * std::pow(10.0, levelDb / 20.0);
}

int16_t SineSample(int n, double freq, double phase, double amplitude) {
    const double angle =
        2.0 * n * std::numbers::pi * freq / CurrentEngine().format.sampleRate + phase;
    return static_cast<int16_t>(std::nearbyint(amplitude * std::sin(angle)));
}

// The last sine block of one channel and what it was computed from. A tone with
// a whole number of periods per block (every multiple of 10 Hz) starts each
// block at the same phase, so its blocks repeat sample for sample: those are
// copied from here instead of calling sin for every frame again.
struct SineMemo {
    double freq = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    uint32_t rate = 0;
    int frames = -1;  // -1: empty
    int16_t samples[SourceRowSize];
};
SineMemo MemoLeft, MemoRight;  // under AudioLock, like the generator

// Writes one channel of a sine block into every second sample from `out`.
void WriteSineChannel(int16_t* out, SineMemo& memo, double freq, double phase, double amplitude) {
    Engine& engine = CurrentEngine();
    const int frames = engine.format.blockFrames;
    if (memo.frames == frames && memo.freq == freq && memo.phase == phase &&
        memo.amplitude == amplitude && memo.rate == engine.format.sampleRate) {
        for (int n = 0; n < frames; ++n) out[2 * n] = memo.samples[n];
        return;
    }
    if (frames < 0 || frames > SourceRowSize) {  // too long to keep
        for (int n = 0; n < frames; ++n) out[2 * n] = SineSample(n, freq, phase, amplitude);
        memo.frames = -1;
        return;
    }
    for (int n = 0; n < frames; ++n)
        out[2 * n] = memo.samples[n] = SineSample(n, freq, phase, amplitude);
    memo.freq = freq;
    memo.amplitude = amplitude;
    memo.phase = phase;
    memo.rate = engine.format.sampleRate;
    memo.frames = frames;
}

// Phase after one block: the old phase plus 2 pi times the fractional number of
// periods in a block (negative for a negative frequency), with whole turns
// removed so that it stays in [0, 2 pi). Left to grow, a single float would
// lose the fine part of the phase within hours (a click at every block
// boundary); the reduction itself is exact and changes a sample only where
// its value falls exactly on a rounding tie.
float CarriedPhase(float phase, double freq) {
    Engine& engine = CurrentEngine();
    constexpr double Turn = 2.0 * std::numbers::pi;
    const double periods = engine.format.blockFrames * freq / engine.format.sampleRate;
    const double frac = periods - std::trunc(periods);
    double carried = std::fmod(phase + Turn * frac, Turn);
    if (carried < 0.0) carried += Turn;
    const auto stored = static_cast<float>(carried);
    // Just below a whole turn the float may round up to 2 pi itself.
    return stored < static_cast<float>(Turn) ? stored : 0.0f;
}

}  // namespace

void SeedNoise(uint32_t seed) {
    NoiseEngine.seed(seed);
    NoiseDraw.reset();
}

void GenerateSine(int b) {
    Engine& engine = CurrentEngine();
    int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    const double freqLeft = engine.generator.freqLeft, freqRight = engine.generator.freqRight;
    const double phaseLeft = engine.generator.phaseLeft, phaseRight = engine.generator.phaseRight;
    const double amplitude = SineAmplitude(engine.generator.sineLevelDb);
    WriteSineChannel(slot, MemoLeft, freqLeft, phaseLeft, amplitude);
    WriteSineChannel(slot + 1, MemoRight, freqRight, phaseRight, amplitude);
    engine.generator.phaseLeft = CarriedPhase(engine.generator.phaseLeft, freqLeft);
    engine.generator.phaseRight = CarriedPhase(engine.generator.phaseRight, freqRight);
}

void GenerateNoise(int b) {
    Engine& engine = CurrentEngine();
    int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        slot[2 * n] = static_cast<int16_t>(NoiseDraw(NoiseEngine) - FullScale);
        slot[2 * n + 1] = static_cast<int16_t>(NoiseDraw(NoiseEngine) - FullScale);
    }
}

void GeneratePulses(int b) {
    Engine& engine = CurrentEngine();
    int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    // The left pulse starts 10 ms after the block's start, the right one 30 ms
    // (441 and 1323 samples at 44100 Hz), both moved by the shift.
    const int tenMs = engine.format.blockFrames / 10;
    const int left = engine.generator.pulseShift + tenMs;
    const int right = engine.generator.pulseShift + 3 * tenMs;
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        slot[2 * n] = (n >= left && n < left + engine.generator.pulseWidthLeft) ? FullScale : 0;
        slot[2 * n + 1] =
            (n >= right && n < right + engine.generator.pulseWidthRight) ? FullScale : 0;
    }
}

void GenerateBlock(int b) {
    Engine& engine = CurrentEngine();
    if (engine.generator.waveSine) GenerateSine(b);
    if (engine.generator.waveNoise) GenerateNoise(b);
    if (engine.generator.wavePulse) GeneratePulses(b);
    const int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        engine.samples.left[1][n] = slot[2 * n];
        engine.samples.right[1][n] = slot[2 * n + 1];
    }
    ++GeneratedBlocks;
}
