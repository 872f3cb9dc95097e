// Panel plot layout, the two colour schemes and the zoom scales of the panel
// plots. UI thread.
#pragma once

#include <cstdint>

// Scheme 1 (dark) and scheme 2 (light), 0x00BBGGRR.
inline constexpr uint32_t DarkBackground = 0x3C0000;
inline constexpr uint32_t LightBackground = 0xF0F0F0;

// Sets the panel layout (PlotLeft .. PlotThreeQuarterRow) from the size of the
// panel images, sizes the four panel bitmaps to it, takes a ColorScheme below 1
// (or above 2) as 1 and writes it back, and loads the scheme's colours. The
// caller (the main window) then checks its "Dark Background" item exactly when
// ColorScheme is 1.
void ApplyColorScheme(int imageWidth, int imageHeight);
// The same for the panel images' designed size, 471 x 300.
void ApplyColorScheme();

// Sets WaveTimeScale, WaveAmpScale, SpecFreqSpan or SpecAmpScale of `panel`
// (chosen by the two flags) to the value of trackbar `position`; a position
// with no value, or a panel other than 1 or 2, changes nothing.
void SetAxisScale(int panel, int position, bool isTimeOrFrequencyAxis, bool isWaveform);
