// The current engine's two resets.
#include "state.h"

#include "audio_lock.h"

#include <mutex>

void ResetSharedState() {
    std::lock_guard lock(AudioLock);
    tonalyx::ClearEngine(CurrentEngine());
}

void SetStartValues() {
    std::lock_guard lock(AudioLock);
    tonalyx::SetStartValues(CurrentEngine());
}
