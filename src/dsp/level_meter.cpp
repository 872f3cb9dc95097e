// Tone level meter: a single-frequency Fourier sum over one block per channel.
// Runs on the pump thread with the engine's lock held.
#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalyx::dsp {

namespace {

// cos and sin of the tone's phase at every frame of a block for one frequency
// and block length, from the engine's two tables (engine.dsp). The angles and
// calls are the ones the sum used to make per frame, so the tabled values are
// the same doubles; the three sources share a table instead of each calling
// sin and cos for every frame of every block.
const PhaseTable& PhaseTableLocked(Engine& engine, double freq, int frames) {
    PhaseTable* tables = engine.dsp.phaseTables;
    int& lastUsed = engine.dsp.lastPhaseTable;
    for (int i = 0; i < 2; ++i) {
        if (tables[i].frames == frames && tables[i].freq == freq) {
            lastUsed = i;
            return tables[i];
        }
    }
    lastUsed = 1 - lastUsed;
    PhaseTable& table = tables[lastUsed];
    const double blockFrames = frames;
    for (int n = 0; n < frames; ++n) {
        const double angle = 0.1 * freq * 2.0 * std::numbers::pi * n / blockFrames;
        table.cosine[n] = std::cos(angle);
        table.sine[n] = std::sin(angle);
    }
    table.freq = freq;
    table.frames = frames;
    return table;
}

// Amplitude of `row` (BlockFrames frames) at `freq` Hz, never below LevelFloor.
// The running sums are single floats, rounded after every frame; the angle
// 0.1 * f * 2 pi * n / BlockFrames is the tone's phase at frame n.
float ToneLevelLocked(Engine& engine, const int16_t* row, double freq) {
    const int blockFrames = std::clamp(engine.format.blockFrames, 0, SourceRowSize);
    const PhaseTable& table = PhaseTableLocked(engine, freq, blockFrames);
    float c = 0.0f, s = 0.0f;
    const double frames = blockFrames;
    for (int n = 0; n < blockFrames; ++n) {
        c = static_cast<float>(c + table.cosine[n] * row[n] * 2.0 / frames);
        s = static_cast<float>(s + table.sine[n] * row[n] * 2.0 / frames);
    }
    const float level = static_cast<float>(std::sqrt(double(c) * c + double(s) * s));
    return level < LevelFloor ? LevelFloor : level;
}

}  // namespace

void MeasureToneLevelsLocked(Engine& engine, int s) {
    engine.levels.left[s] =
        ToneLevelLocked(engine, engine.samples.left[s], engine.generator.freqLeft);
    engine.levels.right[s] =
        ToneLevelLocked(engine, engine.samples.right[s], engine.generator.freqRight);
    engine.levels.dbLeft[s] = ToneLevelDb(engine.levels.left[s]);
    engine.levels.dbRight[s] = ToneLevelDb(engine.levels.right[s]);
}

}  // namespace tonalyx::dsp
