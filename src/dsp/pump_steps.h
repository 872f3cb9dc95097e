// Hooks the generator and the analysis into the block pump's table of steps.
// Called once at start on the UI thread, before the pump timer starts.
#pragma once

// Fills GenerateBlock, AnalyseSpectrum and MeasureToneLevels of InstalledPumpSteps().
void InstallDspPumpSteps();
