// Clean captured blocks after a tone change: a block-sequence tie plus a sine
// fit of each channel.
#include "tone_block_tie.h"

#include "core/state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int64_t GeneratedBlocks = 0;

namespace {

// Allowed residue of a channel after the sine fit: a ten-thousandth of the
// block's energy (-40 dB) plus half a sample unit squared per frame, which
// covers the rounding of the played and of the captured samples.
constexpr double RelativeResidue = 1e-4;
constexpr double ResiduePerFrame = 0.5;

// cos and sin of 2 pi k / frames for one block length (the engine's block),
// built again when the block length changes.
double CosTable[SourceRowSize], SinTable[SourceRowSize];
int TableFrames = 0;  // the block length the tables hold; 0: none yet

void BuildTables(int frames) {
    for (int k = 0; k < frames; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / frames;
        CosTable[k] = std::cos(angle);
        SinTable[k] = std::sin(angle);
    }
    TableFrames = frames;
}

enum class Fit { Clean, Silent, Unclean };

// How channel `row` fits a sine of `freq` Hz over one block of `frames` frames.
Fit FitChannel(const int16_t* row, double freq, int frames) {
    const double periods = freq * frames / CurrentEngine().format.sampleRate;
    const long cycles = std::lround(periods);
    double energy = 0.0;
    for (int n = 0; n < frames; ++n) energy += double(row[n]) * row[n];
    const double allowed = RelativeResidue * energy + ResiduePerFrame * frames;
    if (energy <= ResiduePerFrame * frames) return Fit::Silent;
    // Only a whole number of periods per block (between 0 and half the block)
    // makes the sine and cosine an exact orthogonal pair to fit with.
    if (std::abs(periods - cycles) > 1e-9 || cycles <= 0 || 2 * cycles >= frames)
        return Fit::Unclean;
    double c = 0.0, s = 0.0;
    long k = 0;
    for (int n = 0; n < frames; ++n) {
        c += row[n] * CosTable[k];
        s += row[n] * SinTable[k];
        k += cycles;
        if (k >= frames) k -= frames;
    }
    const double fitted = 2.0 * (c * c + s * s) / frames;
    return energy - fitted <= allowed ? Fit::Clean : Fit::Unclean;
}

int64_t ChangeBlock = 0;       // index of the first generated block at the new frequencies
bool Armed = false;            // a change is waiting for its clean block
bool SeenAfterChange = false;  // a captured block came in after that block was generated
bool Found = false;
float FoundLeft = 0.0f, FoundRight = 0.0f;
bool Settled = false;  // a block that is not silent came in after the change
float SettledLeft = 0.0f, SettledRight = 0.0f;

}  // namespace

void MarkToneChange() {
    ChangeBlock = GeneratedBlocks;
    Armed = true;
    SeenAfterChange = false;
    Found = false;
    Settled = false;
}

void NoteCapturedToneBlock() {
    Engine& engine = CurrentEngine();
    // Only a running sweep waits for clean blocks.
    if (!Armed || !engine.measurements.sweepRunning || GeneratedBlocks <= ChangeBlock) return;
    // The first block handed on after the change's block was generated was
    // captured before that block could be played.
    if (!SeenAfterChange) {
        SeenAfterChange = true;
        return;
    }
    const int frames = std::clamp(engine.format.blockFrames, 1, SourceRowSize);
    if (TableFrames != frames) BuildTables(frames);
    const Fit left = FitChannel(engine.samples.left[2], engine.generator.freqLeft, frames);
    const Fit right = FitChannel(engine.samples.right[2], engine.generator.freqRight, frames);
    // Silence in both channels is what a gap in the playback or a path not yet
    // carrying the tone gives as well as a dead path: it proves nothing.
    if (left == Fit::Silent && right == Fit::Silent) return;
    Settled = true;
    SettledLeft = engine.levels.left[2];
    SettledRight = engine.levels.right[2];
    if (left == Fit::Unclean || right == Fit::Unclean) return;
    Found = true;
    FoundLeft = engine.levels.left[2];
    FoundRight = engine.levels.right[2];
}

bool CleanToneLevels(float* left, float* right) {
    if (!Found) return false;
    *left = FoundLeft;
    *right = FoundRight;
    return true;
}

bool SettledToneLevels(float* left, float* right) {
    if (!Settled) return false;
    *left = SettledLeft;
    *right = SettledRight;
    return true;
}
