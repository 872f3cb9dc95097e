// Size and plot-area layout of the two test windows' plots (averaged spectrum,
// sine sweep). UI thread.
#pragma once

#include "core/engine.h"

#include <QImage>

namespace tonalyx::plots {

inline constexpr int TestImageWidth = 673;   // pixels
inline constexpr int TestImageHeight = 428;  // pixels

// TestLeft = 25, TestRight = width - 16, TestTop = 16, TestBottom = height - 25.
void SetTestLayout(Engine& engine, int imageWidth, int imageHeight);
// A test plot bitmap of the test images' size (673 x 428).
QImage CreateTestBitmap();

}  // namespace tonalyx::plots
