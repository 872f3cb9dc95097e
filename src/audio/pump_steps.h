// Hooks the device steps into the block pump's table. Called once at start on
// the UI thread, before the pump timer starts.
#pragma once

// Fills RefillOutput and PollInput of InstalledPumpSteps().
void InstallAudioPumpSteps();
