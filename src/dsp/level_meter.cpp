// Tone level meter: a single-frequency Fourier sum over one block per channel.
// Runs on the pump thread under AudioLock.
#include "level_meter.h"

#include "core/state.h"

#include <numbers>

namespace {

// Amplitude of `row` (BlockFrames frames) at `freq` Hz, never below LevelFloor.
// The running sums are single floats, rounded after every frame; the angle
// 0.1 * f * 2 pi * n / BlockFrames is the tone's phase at frame n.
float ToneLevel(const int16_t* row, double freq) {
    float c = 0.0f, s = 0.0f;
    const double frames = BlockFrames;
    for (int n = 0; n < BlockFrames; ++n) {
        const double angle = 0.1 * freq * 2.0 * std::numbers::pi * n / frames;
        c = static_cast<float>(c + std::cos(angle) * row[n] * 2.0 / frames);
        s = static_cast<float>(s + std::sin(angle) * row[n] * 2.0 / frames);
    }
    const float level = static_cast<float>(std::sqrt(double(c) * c + double(s) * s));
    return level < LevelFloor ? LevelFloor : level;
}

}  // namespace

void MeasureToneLevels(int s) {
    LevelLeft[s] = ToneLevel(SamplesLeft[s], FreqLeft);
    LevelRight[s] = ToneLevel(SamplesRight[s], FreqRight);
    LevelDbLeft[s] = ToneLevelDb(LevelLeft[s]);
    LevelDbRight[s] = ToneLevelDb(LevelRight[s]);
}
