// Installs the generator and analysis routines as block pump steps; UI thread, at start.
#include "pump_steps.h"

#include "generator.h"
#include "level_meter.h"
#include "spectrum.h"

namespace tonalyx::dsp {

void InstallDspPumpSteps(Engine& engine) {
    PumpSteps& steps = engine.pumpSteps;
    steps.GenerateBlock = &GenerateBlockLocked;
    steps.AnalyseSpectrum = &AnalyseSpectrumLocked;
    steps.MeasureToneLevels = &MeasureToneLevelsLocked;
}

}  // namespace tonalyx::dsp
