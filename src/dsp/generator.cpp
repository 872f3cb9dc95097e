// Test-signal generator, run with the engine's lock held on the pump thread (or
// on the UI thread when the playback device opens and queues its first two
// blocks).
#include "generator.h"

#include "core/engine.h"

#include <cmath>
#include <numbers>

namespace tonalyx::dsp {

namespace {

// A full-scale sine (level 0 dB) is exactly 32767 x sin, as always.
double SineAmplitude(double levelDb) {
    return levelDb == 0.0 ? double{FullScale} : FullScale * std::pow(10.0, levelDb / 20.0);
}

int16_t SineSampleLocked(const Engine& engine, int n, double freq, double phase, double amplitude) {
    const double angle = 2.0 * n * std::numbers::pi * freq / engine.format.sampleRate + phase;
    return static_cast<int16_t>(std::nearbyint(amplitude * std::sin(angle)));
}

// Writes one channel of a sine block into every second sample from `out`. A
// block equal to the channel's last one (engine.dsp's sine memo) is copied
// from there instead of calling sin for every frame again.
void WriteSineChannelLocked(const Engine& engine, int16_t* out, SineMemo& memo, double freq,
                            double phase, double amplitude) {
    const int frames = engine.format.blockFrames;
    if (memo.frames == frames && memo.freq == freq && memo.phase == phase &&
        memo.amplitude == amplitude && memo.rate == engine.format.sampleRate) {
        for (int n = 0; n < frames; ++n) out[2 * n] = memo.samples[n];
        return;
    }
    if (frames < 0 || frames > SourceRowSize) {  // too long to keep
        for (int n = 0; n < frames; ++n)
            out[2 * n] = SineSampleLocked(engine, n, freq, phase, amplitude);
        memo.frames = -1;
        return;
    }
    for (int n = 0; n < frames; ++n)
        out[2 * n] = memo.samples[n] = SineSampleLocked(engine, n, freq, phase, amplitude);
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
float CarriedPhaseLocked(const Engine& engine, float phase, double freq) {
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

void SeedNoise(Engine& engine, uint32_t seed) {
    engine.dsp.noise.engine.seed(seed);
    engine.dsp.noise.draw.reset();
}

void GenerateSineLocked(Engine& engine, int b) {
    int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    const double freqLeft = engine.generator.freqLeft, freqRight = engine.generator.freqRight;
    const double phaseLeft = engine.generator.phaseLeft, phaseRight = engine.generator.phaseRight;
    const double amplitude = SineAmplitude(engine.generator.sineLevelDb);
    WriteSineChannelLocked(engine, slot, engine.dsp.sineLeft, freqLeft, phaseLeft, amplitude);
    WriteSineChannelLocked(engine, slot + 1, engine.dsp.sineRight, freqRight, phaseRight,
                           amplitude);
    engine.generator.phaseLeft = CarriedPhaseLocked(engine, engine.generator.phaseLeft, freqLeft);
    engine.generator.phaseRight =
        CarriedPhaseLocked(engine, engine.generator.phaseRight, freqRight);
}

void GenerateNoiseLocked(Engine& engine, int b) {
    int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    NoiseSource& noise = engine.dsp.noise;
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        slot[2 * n] = static_cast<int16_t>(noise.draw(noise.engine) - FullScale);
        slot[2 * n + 1] = static_cast<int16_t>(noise.draw(noise.engine) - FullScale);
    }
}

void GeneratePulsesLocked(Engine& engine, int b) {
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

void GenerateBlockLocked(Engine& engine, int b) {
    if (engine.generator.waveSine) GenerateSineLocked(engine, b);
    if (engine.generator.waveNoise) GenerateNoiseLocked(engine, b);
    if (engine.generator.wavePulse) GeneratePulsesLocked(engine, b);
    const int16_t* slot = engine.samples.genBuffer + b * engine.format.blockSamples;
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        engine.samples.left[1][n] = slot[2 * n];
        engine.samples.right[1][n] = slot[2 * n + 1];
    }
    ++engine.dsp.generatedBlocks;
}

}  // namespace tonalyx::dsp
