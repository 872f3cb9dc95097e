// The generator's waveform for the sweep and the localization.
#include "test_signal.h"

#include <mutex>

namespace tonalyx::measurements {

void UseSineSignal(Engine& engine) {
    std::lock_guard lock(engine.lock);
    engine.generator.waveSine = true;
    engine.generator.waveNoise = false;
    engine.generator.wavePulse = false;
}

void UsePulseSignal(Engine& engine) {
    std::lock_guard lock(engine.lock);
    engine.generator.waveSine = false;
    engine.generator.waveNoise = false;
    engine.generator.wavePulse = true;
}

}  // namespace tonalyx::measurements
