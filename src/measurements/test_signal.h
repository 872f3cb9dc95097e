// The generator's signal for a measurement: the sweep plays a sine, the
// localization short pulses. The menu items and the headless commands both
// switch with these (the main window's waveform buttons are not touched).
// UI thread; each takes the engine's lock.
#pragma once

#include "core/engine.h"

namespace tonalyx::measurements {

// WaveSine set, WaveNoise and WavePulse cleared.
void UseSineSignal(Engine& engine);
// WavePulse set, WaveSine and WaveNoise cleared.
void UsePulseSignal(Engine& engine);

}  // namespace tonalyx::measurements
