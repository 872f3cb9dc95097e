// The test-signal generator: one stereo block of sine, noise or pulses into a
// slot of GenBuffer and into source 1's sample arrays. Runs on the pump thread
// (and on the UI thread when the playback device opens), always under AudioLock.
#pragma once

#include <cstdint>

// Fills slot b (0 or 1) of GenBuffer with the waveform the flags select and
// copies the slot into SamplesLeft[1] / SamplesRight[1]. Allocates nothing.
void GenerateBlock(int b);

// One block of each waveform into slot b of GenBuffer; only GenerateBlock calls them.
void GenerateSine(int b);    // two sines, carries PhaseLeft / PhaseRight on
void GenerateNoise(int b);   // uniform white noise, -32767..32766
void GeneratePulses(int b);  // one rectangular pulse per channel

// Reseeds the noise source. The source is seeded once at program start; tests
// call this to get a repeatable sequence.
void SeedNoise(uint32_t seed);
