// Installs the generator and analysis routines as block pump steps; UI thread, at start.
#include "pump_steps.h"

#include "core/block_pump.h"
#include "generator.h"
#include "level_meter.h"
#include "spectrum.h"

void InstallDspPumpSteps() {
    PumpSteps& steps = InstalledPumpSteps();
    steps.GenerateBlock = &GenerateBlock;
    steps.AnalyseSpectrum = &AnalyseSpectrum;
    steps.MeasureToneLevels = &MeasureToneLevels;
}
