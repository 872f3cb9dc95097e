// The off-screen bitmaps of the main window's two display panels: a waveform
// and a spectrum bitmap each (the engine's panel plots, panel_plots.h). UI
// thread.
#pragma once

#include "core/engine.h"

inline constexpr int PanelImageWidth = 471;   // pixels
inline constexpr int PanelImageHeight = 300;  // pixels

// Creates the four bitmaps at the panel images' size (main window creation).
void CreatePanelBitmaps(tonalyx::Engine& engine);
// Frees them (main window destruction).
void FreePanelBitmaps(tonalyx::Engine& engine);
