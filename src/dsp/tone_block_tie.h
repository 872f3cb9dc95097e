// Ties the blocks captured by input 2 to the generator's blocks while a test
// tone changes frequency (the sine sweep): after a change, a level counts only
// once a captured block holds nothing but the new tone, however long the way
// from the playback device to the recording device takes.
//
// A captured block is clean when it was captured after the first block at the
// new frequencies was generated, and each channel, fitted with a sine at its
// frequency (a whole number of periods per block), leaves no more than a
// quantisation-sized residue: any part of the old tone, a gap or a jump in the
// block shows up in the residue. One channel may be silent; a block silent in
// both proves nothing (a gap in the playback, a path that has not yet brought
// the tone) and is never clean; the sweep then waits out its longest wait.
//
// Everything runs with the engine's lock held by the caller: marks and reads
// on the UI thread, the notes on the pump thread. What the tie keeps is the
// engine's (engine.dsp.toneTie; the generator counts its blocks in
// engine.dsp.generatedBlocks). Allocates nothing.
#pragma once

#include "core/engine.h"

namespace tonalyx::dsp {

// The frequencies have just changed: the next generated block is the first
// at the new frequencies, and no captured block is clean until it has come
// through.
void MarkToneChangeLocked(Engine& engine);
// Pump thread, for each block of input 2 right after its tone levels were
// measured (SamplesLeft[2], SamplesRight[2], LevelLeft[2], LevelRight[2]).
void NoteCapturedToneBlockLocked(Engine& engine);
// Whether a clean block has come in since the last mark; if so, the levels
// measured in the latest clean block.
bool CleanToneLevelsLocked(const Engine& engine, float* left, float* right);
// Whether a captured block that is not silent has come in since the last
// mark, clean or not (a noisy path never gives a clean one); if so, the levels
// measured in the latest such block. Silence is never taken: it is what a
// gap in the playback gives.
bool SettledToneLevelsLocked(const Engine& engine, float* left, float* right);

}  // namespace tonalyx::dsp
