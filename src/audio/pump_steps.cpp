// Hooks the device steps into the block pump (UI thread, at start).
#include "pump_steps.h"

#include "playback_output.h"
#include "recording_input.h"

namespace tonalyx::audio {

void InstallAudioPumpSteps(Engine& engine) {
    PumpSteps& steps = engine.pumpSteps;
    steps.RefillOutput = &RefillOutputLocked;
    steps.PollInput = &PollInputLocked;
}

}  // namespace tonalyx::audio
