// The generator's waveform for the sweep and the localization.
#include "test_signal.h"

#include "core/audio_lock.h"
#include "core/state.h"

#include <mutex>

void UseSineSignal() {
    std::lock_guard lock(AudioLock);
    CurrentEngine().generator.waveSine = true;
    CurrentEngine().generator.waveNoise = false;
    CurrentEngine().generator.wavePulse = false;
}

void UsePulseSignal() {
    std::lock_guard lock(AudioLock);
    CurrentEngine().generator.waveSine = false;
    CurrentEngine().generator.waveNoise = false;
    CurrentEngine().generator.wavePulse = true;
}
