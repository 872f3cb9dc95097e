// Hooks the device steps into the engine's table of pump steps. Called once at
// start on the UI thread, before the pump timer starts.
#pragma once

#include "core/engine.h"

namespace tonalyx::audio {

// Fills RefillOutput and PollInput of engine.pumpSteps.
void InstallAudioPumpSteps(Engine& engine);

}  // namespace tonalyx::audio
