// Start and stop of the spectrum averaging.
#include "spectrum_average.h"

#include <algorithm>
#include <mutex>

void StartAveraging(tonalyx::Engine& engine) {
    std::lock_guard lock(engine.lock);
    engine.spectra.averageCount = 0;
    std::fill_n(engine.spectra.sourceAverageCount, 3, 0u);
    const int bins = std::clamp(engine.format.maxBin, -1, SpectrumRowSize - 1) + 1;
    for (int source = 1; source <= 2; ++source)
        for (int channel = 1; channel <= 2; ++channel)
            std::fill_n(engine.spectra.average[source][channel], bins, 0.0f);
    // Set only after the clearing: the pump must not fold a block into
    // half-cleared means.
    engine.measurements.averageRunning = true;
}

void StopAveraging(tonalyx::Engine& engine) {
    std::lock_guard lock(engine.lock);
    engine.measurements.averageRunning = false;
}
