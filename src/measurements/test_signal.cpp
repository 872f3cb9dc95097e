// The generator's waveform for the sweep and the localization.
#include "test_signal.h"

#include "core/audio_lock.h"
#include "core/state.h"

#include <mutex>

void UseSineSignal() {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    engine.generator.waveSine = true;
    engine.generator.waveNoise = false;
    engine.generator.wavePulse = false;
}

void UsePulseSignal() {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    engine.generator.waveSine = false;
    engine.generator.waveNoise = false;
    engine.generator.wavePulse = true;
}
