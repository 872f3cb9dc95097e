// The generator's waveform for the sweep and the localization.
#include "test_signal.h"

#include <mutex>

void UseSineSignal(tonalyx::Engine& engine) {
    std::lock_guard lock(engine.lock);
    engine.generator.waveSine = true;
    engine.generator.waveNoise = false;
    engine.generator.wavePulse = false;
}

void UsePulseSignal(tonalyx::Engine& engine) {
    std::lock_guard lock(engine.lock);
    engine.generator.waveSine = false;
    engine.generator.waveNoise = false;
    engine.generator.wavePulse = true;
}
