// Hooks the generator and the analysis into the engine's table of pump steps.
// Called once at start on the UI thread, before the pump timer starts.
#pragma once

#include "core/engine.h"

namespace tonalyx::dsp {

// Fills GenerateBlock, AnalyseSpectrum and MeasureToneLevels of engine.pumpSteps.
void InstallDspPumpSteps(Engine& engine);

}  // namespace tonalyx::dsp
