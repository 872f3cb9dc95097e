// The off-screen bitmaps of the main window's two display panels: a waveform
// and a spectrum bitmap each (the engine's panel plots, panel_plots.h). UI
// thread.
#pragma once

#include "core/engine.h"

namespace tonalyx::plots {

inline constexpr int PanelImageWidth = 471;   // pixels
inline constexpr int PanelImageHeight = 300;  // pixels

// Creates the four bitmaps at the panel images' size (main window creation).
void CreatePanelBitmaps(Engine& engine);
// Frees them (main window destruction).
void FreePanelBitmaps(Engine& engine);

}  // namespace tonalyx::plots
