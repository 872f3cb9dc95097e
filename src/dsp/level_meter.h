// The tone level meter: amplitude of each channel of a source at its generator
// frequency, in sample units and in dB. MeasureToneLevelsLocked runs on the
// pump thread with the engine's lock held; ToneLevelDb is usable anywhere.
#pragma once

#include "core/engine.h"

#include <cmath>

namespace tonalyx::dsp {

// dB form of a tone level: (LnFullScale - ln level) / LnDbSpan * (-120), with the
// level first raised to LevelFloor. Full scale gives -0.0002 dB, LevelFloor
// -120.0003 dB. The result tables use the same conversion.
inline float ToneLevelDb(float level) {
    const double floored = level < LevelFloor ? LevelFloor : level;
    return static_cast<float>((LnFullScale - std::log(floored)) / LnDbSpan * -120.0);
}

// Correlates the whole block of source s (1 or 2) with the tone at FreqLeft
// (left channel) and FreqRight (right channel) and writes LevelLeft[s],
// LevelRight[s], LevelDbLeft[s], LevelDbRight[s]. Allocates nothing.
void MeasureToneLevelsLocked(Engine& engine, int s);

}  // namespace tonalyx::dsp
