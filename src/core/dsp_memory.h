// What the generator and the analysers keep from one block to the next: the
// last sine blocks and spectra (a block equal to the last one is copied, not
// computed again), the level meter's phase tables, the noise source and the
// tie of captured blocks to a tone change with its turn table. Each engine
// has its own (the engine's `dsp`); dsp/ fills and reads it on the pump
// thread, with the engine's lock held. Plain data: nothing here allocates.
#pragma once

#include "core/block_format.h"

#include <cstdint>
#include <random>

namespace tonalyx {

// The window the spectrum analyser applies to its 4096 samples before the
// transform. Rectangular is no window at all.
enum class AnalysisWindow : int32_t { Rectangular = 0, Hann = 1, BlackmanHarris = 2 };

// The last sine block of one channel and what it was computed from. A tone with
// a whole number of periods per block (every multiple of 10 Hz) starts each
// block at the same phase, so its blocks repeat sample for sample.
struct SineMemo {
    double freq = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    uint32_t rate = 0;
    int frames = -1;  // -1: empty
    int16_t samples[SourceRowSize];
};

// The last transformed input of one channel of a source and its bins.
struct SpectrumMemo {
    int last = -2;  // -2: empty
    AnalysisWindow window = AnalysisWindow::Rectangular;
    int16_t input[FftSize + 1];
    float bins[SpectrumRowSize];
};

// cos and sin of a tone's phase at every frame of a block, for one frequency
// and block length.
struct PhaseTable {
    double freq = 0.0;
    int frames = -1;  // -1: not filled
    double cosine[SourceRowSize];
    double sine[SourceRowSize];
};

// Uniform white noise: seeded when the engine is made, so the noise differs
// from run to run. The engine and the distribution hold no heap memory, so
// drawing never allocates.
struct NoiseSource {
    static constexpr int DrawLow = 0, DrawHigh = 65533;  // range of one draw
    std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> draw{DrawLow, DrawHigh};
};

// cos and sin of 2 pi k / frames, k = 0 .. frames-1, for one block length
// (the tone tie's sine fit).
struct TurnTable {
    int frames = 0;  // the block length the table holds; 0: none yet
    double cosine[SourceRowSize];
    double sine[SourceRowSize];
};

// Where a tone change stands: which generated block is the first at the new
// frequencies, and the levels of the latest captured blocks after it
// (dsp/tone_block_tie.h).
struct ToneChangeTie {
    int64_t changeBlock = 0;       // index of the first generated block at the new frequencies
    bool armed = false;            // a change is waiting for its clean block
    bool seenAfterChange = false;  // a captured block came in after that block was generated
    bool found = false;            // a clean block came in
    float foundLeft = 0.0f, foundRight = 0.0f;
    bool settled = false;  // a block that is not silent came in
    float settledLeft = 0.0f, settledRight = 0.0f;
};

struct DspMemory {
    SineMemo sineLeft, sineRight;
    NoiseSource noise;
    SpectrumMemo spectrum[3][2];  // [source][channel]
    // Left and right usually differ, so two tables; a miss refills the one
    // not used last.
    PhaseTable phaseTables[2];
    int lastPhaseTable = 0;
    int64_t generatedBlocks = 0;  // blocks the generator has produced
    ToneChangeTie toneTie;
    TurnTable turn;
};

}  // namespace tonalyx
