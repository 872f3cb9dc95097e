// Snapshots of the analysis for the display panels: copies of a source's live
// samples and spectra into the shown arrays, the marking of the tone bins, and
// the clearing of the generator's source. All run on the UI thread.
#pragma once

#include "core/engine.h"

namespace tonalyx::dsp {

// Copies source s's (1 or 2) live samples (BlockFrames frames) and spectra
// (bins 0..MaxBin) into the shown arrays. The caller holds the engine's lock:
// the display refresh holds it across TakeSnapshotLocked and the following
// MarkToneBinsLocked, so the marked levels come from the same block as the
// copied spectra.
void TakeSnapshotLocked(Engine& engine, int s);

// While the sine is selected: finds the bin nearest to FreqLeft / FreqRight
// (lowest index on a tie), puts the exact frequency on that bin's axis entry
// (for a frequency above 0) and the tone level into both sources' shown
// spectra there. A channel whose frequency is 20000 Hz or more from every
// bin is left unmarked. The caller holds the engine's lock (for the levels).
void MarkToneBinsLocked(Engine& engine);

// Zeroes source 1's live samples and every live spectrum bin of both sources;
// levels, averages and shown arrays stay. Takes the engine's lock.
void ClearGeneratorSignal(Engine& engine);

}  // namespace tonalyx::dsp
