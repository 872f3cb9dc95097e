// The off-screen bitmaps of the main window's two display panels: a waveform
// and a spectrum bitmap each (entry 0 unused). UI thread.
#pragma once

#include <QImage>

inline constexpr int PanelImageWidth = 471;   // pixels
inline constexpr int PanelImageHeight = 300;  // pixels

extern QImage WaveBitmap[3];
extern QImage SpecBitmap[3];

// Creates the four bitmaps at the panel images' size (main window creation).
void CreatePanelBitmaps();
// Frees them (main window destruction).
void FreePanelBitmaps();
