// Hooks the device steps into the block pump (UI thread, at start).
#include "pump_steps.h"

#include "core/block_pump.h"
#include "playback_output.h"
#include "recording_input.h"

void InstallAudioPumpSteps() {
    PumpSteps& steps = InstalledPumpSteps();
    steps.RefillOutput = &RefillOutput;
    steps.PollInput = &PollInput;
}
