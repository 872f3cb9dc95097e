// Averaged spectrum chart of the spectrum averaging window. UI thread (window
// events and the 100 ms refresh while averaging runs).
#pragma once

#include "core/engine.h"
#include "plots/test_layout.h"

#include <QImage>

namespace tonalyx::plots {

// Draws the chart into `bitmap` (AverageBitmap) with the test layout
// TestLeft .. TestBottom. Copies SpectrumAverage under the engine's lock and draws from
// the copy after releasing it. A null bitmap is first created at 673 x 428.
// The caller copies the bitmap onto its on-screen image.
void DrawSpecAverLn(Engine& engine, QImage& bitmap);

}  // namespace tonalyx::plots
