// Hooks the device steps into the block pump (UI thread, at start).
#include "pump_steps.h"

#include "core/block_pump.h"
#include "core/state.h"
#include "playback_output.h"
#include "recording_input.h"

void InstallAudioPumpSteps() {
    PumpSteps& steps = InstalledPumpSteps();
    steps.RefillOutput = [](Engine&) { RefillOutput(); };
    steps.PollInput = [](Engine&, int input) { PollInput(input); };
}
