// Frequency-response chart of the sine sweep window. UI thread (window events
// and the 500 ms status timer while the sweep runs).
#pragma once

#include "plots/plot_frame.h"
#include "core/engine.h"
#include "plots/test_layout.h"

#include <QImage>

namespace tonalyx::plots {

// Draws the chart into `bitmap` (SweepBitmap) with the test layout
// TestLeft .. TestBottom from SweepCount points of the sweep tables; a stored
// frequency of 0 is drawn as, and replaced in the table by, 10 Hz. A null
// bitmap is first created at 673 x 428. The caller copies the bitmap onto its
// on-screen image. The vertical axis spans `range` (0 .. -120 dBFS as designed).
void DrawSineSweepLn(Engine& engine, QImage& bitmap, const DbRange& range = {});
// A range that follows the stored points of both channels.
DbRange SweepDataRange(const Engine& engine);

}  // namespace tonalyx::plots
