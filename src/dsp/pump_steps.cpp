// Installs the generator and analysis routines as block pump steps; UI thread, at start.
#include "pump_steps.h"

#include "core/block_pump.h"
#include "core/state.h"
#include "generator.h"
#include "level_meter.h"
#include "spectrum.h"

void InstallDspPumpSteps() {
    PumpSteps& steps = InstalledPumpSteps();
    steps.GenerateBlock = [](Engine&, int slot) { GenerateBlock(slot); };
    steps.AnalyseSpectrum = [](Engine&, int source) { AnalyseSpectrum(source); };
    steps.MeasureToneLevels = [](Engine&, int source) { MeasureToneLevels(source); };
}
