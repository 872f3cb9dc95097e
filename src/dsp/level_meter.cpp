// Tone level meter: a single-frequency Fourier sum over one block per channel.
// Runs on the pump thread under AudioLock.
#include "level_meter.h"

#include "core/state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// cos and sin of the tone's phase at every frame of a block for one frequency
// and block length. The angles and calls are the ones the sum used to make per
// frame, so the tabled values are the same doubles; the three sources share a
// table instead of each calling sin and cos for every frame of every block.
struct PhaseTable {
    double freq = 0.0;
    int frames = -1;  // -1: not filled
    double cosine[SourceRowSize];
    double sine[SourceRowSize];
};

// Left and right usually differ, so two tables; a miss refills the one not
// used last. Only the pump (under AudioLock) reaches them.
PhaseTable Tables[2];
int LastUsed = 0;

const PhaseTable& TableFor(double freq, int frames) {
    for (int i = 0; i < 2; ++i) {
        if (Tables[i].frames == frames && Tables[i].freq == freq) {
            LastUsed = i;
            return Tables[i];
        }
    }
    LastUsed = 1 - LastUsed;
    PhaseTable& table = Tables[LastUsed];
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
float ToneLevel(const int16_t* row, double freq) {
    const int blockFrames = std::clamp(CurrentEngine().format.blockFrames, 0, SourceRowSize);
    const PhaseTable& table = TableFor(freq, blockFrames);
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

void MeasureToneLevels(int s) {
    Engine& engine = CurrentEngine();
    engine.levels.left[s] = ToneLevel(engine.samples.left[s], engine.generator.freqLeft);
    engine.levels.right[s] = ToneLevel(engine.samples.right[s], engine.generator.freqRight);
    engine.levels.dbLeft[s] = ToneLevelDb(engine.levels.left[s]);
    engine.levels.dbRight[s] = ToneLevelDb(engine.levels.right[s]);
}
