// Clean captured blocks after a tone change: a block-sequence tie plus a sine
// fit of each channel.
#include "tone_block_tie.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalyx::dsp {

namespace {

// Allowed residue of a channel after the sine fit: a ten-thousandth of the
// block's energy (-40 dB) plus half a sample unit squared per frame, which
// covers the rounding of the played and of the captured samples.
constexpr double RelativeResidue = 1e-4;
constexpr double ResiduePerFrame = 0.5;

// cos and sin of 2 pi k / frames for the engine's block length, in the
// engine's turn table; built again when the block length changes.
void BuildTurnTableLocked(TurnTable& turn, int frames) {
    for (int k = 0; k < frames; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / frames;
        turn.cosine[k] = std::cos(angle);
        turn.sine[k] = std::sin(angle);
    }
    turn.frames = frames;
}

enum class Fit { Clean, Silent, Unclean };

// How channel `row` fits a sine of `freq` Hz over one block of `frames`
// frames at `rate`, with `turn` built for that block length.
Fit FitChannel(const int16_t* row, double freq, double rate, const TurnTable& turn) {
    const int frames = turn.frames;
    const double periods = freq * frames / rate;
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
        c += row[n] * turn.cosine[k];
        s += row[n] * turn.sine[k];
        k += cycles;
        if (k >= frames) k -= frames;
    }
    const double fitted = 2.0 * (c * c + s * s) / frames;
    return energy - fitted <= allowed ? Fit::Clean : Fit::Unclean;
}

}  // namespace

void MarkToneChangeLocked(Engine& engine) {
    ToneChangeTie& tie = engine.dsp.toneTie;
    tie.changeBlock = engine.dsp.generatedBlocks;
    tie.armed = true;
    tie.seenAfterChange = false;
    tie.found = false;
    tie.settled = false;
}

void NoteCapturedToneBlockLocked(Engine& engine) {
    ToneChangeTie& tie = engine.dsp.toneTie;
    // Only a running sweep waits for clean blocks.
    if (!tie.armed || !engine.measurements.sweepRunning ||
        engine.dsp.generatedBlocks <= tie.changeBlock)
        return;
    // The first block handed on after the change's block was generated was
    // captured before that block could be played.
    if (!tie.seenAfterChange) {
        tie.seenAfterChange = true;
        return;
    }
    const double rate = engine.format.sampleRate;
    const int frames = std::clamp(engine.format.blockFrames, 1, SourceRowSize);
    TurnTable& turn = engine.dsp.turn;
    if (turn.frames != frames) BuildTurnTableLocked(turn, frames);
    const Fit left = FitChannel(engine.samples.left[2], engine.generator.freqLeft, rate, turn);
    const Fit right = FitChannel(engine.samples.right[2], engine.generator.freqRight, rate, turn);
    // Silence in both channels is what a gap in the playback or a path not yet
    // carrying the tone gives as well as a dead path: it proves nothing.
    if (left == Fit::Silent && right == Fit::Silent) return;
    tie.settled = true;
    tie.settledLeft = engine.levels.left[2];
    tie.settledRight = engine.levels.right[2];
    if (left == Fit::Unclean || right == Fit::Unclean) return;
    tie.found = true;
    tie.foundLeft = engine.levels.left[2];
    tie.foundRight = engine.levels.right[2];
}

bool CleanToneLevelsLocked(const Engine& engine, float* left, float* right) {
    const ToneChangeTie& tie = engine.dsp.toneTie;
    if (!tie.found) return false;
    *left = tie.foundLeft;
    *right = tie.foundRight;
    return true;
}

bool SettledToneLevelsLocked(const Engine& engine, float* left, float* right) {
    const ToneChangeTie& tie = engine.dsp.toneTie;
    if (!tie.settled) return false;
    *left = tie.settledLeft;
    *right = tie.settledRight;
    return true;
}

}  // namespace tonalyx::dsp
