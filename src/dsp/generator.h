// The test-signal generator: one stereo block of sine, noise or pulses into a
// slot of GenBuffer and into source 1's sample arrays. Runs on the pump thread
// (and on the UI thread when the playback device opens), always with the
// engine's lock held by the caller.
#pragma once

#include "core/engine.h"

#include <cstdint>

namespace tonalyx::dsp {

// Fills slot b (0 or 1) of GenBuffer with the waveform the flags select and
// copies the slot into SamplesLeft[1] / SamplesRight[1]. Allocates nothing.
void GenerateBlockLocked(Engine& engine, int b);

// One block of each waveform into slot b of GenBuffer; only
// GenerateBlockLocked calls them.
void GenerateSineLocked(Engine& engine,
                        int b);                    // two sines, carries PhaseLeft / PhaseRight on
void GenerateNoiseLocked(Engine& engine, int b);   // uniform white noise, -32767..32766
void GeneratePulsesLocked(Engine& engine, int b);  // one rectangular pulse per channel

// Reseeds the engine's noise source. The source is seeded when the engine is
// made; tests call this to get a repeatable sequence.
void SeedNoise(Engine& engine, uint32_t seed);

}  // namespace tonalyx::dsp
