// The generator's waveform for the sweep and the localization.
#include "test_signal.h"

#include "core/audio_lock.h"
#include "core/state.h"

#include <mutex>

void UseSineSignal() {
    std::lock_guard lock(AudioLock);
    WaveSine = true;
    WaveNoise = false;
    WavePulse = false;
}

void UsePulseSignal() {
    std::lock_guard lock(AudioLock);
    WaveSine = false;
    WaveNoise = false;
    WavePulse = true;
}
