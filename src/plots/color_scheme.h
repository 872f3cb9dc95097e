// Panel plot layout and the two colour schemes. UI thread.
#pragma once

#include "core/engine.h"

#include <cstdint>

namespace tonalyx::plots {

// Scheme 1 (dark) and scheme 2 (light), 0x00BBGGRR.
inline constexpr uint32_t DarkBackground = 0x3C0000;
inline constexpr uint32_t LightBackground = 0xF0F0F0;

// Sets the panel layout (PlotLeft .. PlotThreeQuarterRow) from the size of the
// panel images, sizes the four panel bitmaps to it, takes a ColorScheme below 1
// (or above 2) as 1 and writes it back, and loads the scheme's colours. The
// caller (the main window) then checks its "Dark Background" item exactly when
// ColorScheme is 1.
void ApplyColorScheme(Engine& engine, int imageWidth, int imageHeight);
// The same for the panel images' designed size, 471 x 300.
void ApplyColorScheme(Engine& engine);

// `color` half-way to PlotBackground: a second curve in the same hue (the
// averaged spectrum's second source, a spectrum's held peaks).
uint32_t TowardBackground(const Engine& engine, uint32_t color);

}  // namespace tonalyx::plots
