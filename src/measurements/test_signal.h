// The generator's signal for a measurement: the sweep plays a sine, the
// localization short pulses. The menu items and the headless commands both
// switch with these (the main window's waveform buttons are not touched).
// UI thread; each takes AudioLock.
#pragma once

// WaveSine set, WaveNoise and WavePulse cleared.
void UseSineSignal();
// WavePulse set, WaveSine and WaveNoise cleared.
void UsePulseSignal();
