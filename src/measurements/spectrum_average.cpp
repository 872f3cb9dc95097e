// Start, stop and length of the spectrum averaging.
#include "spectrum_average.h"

#include <algorithm>
#include <mutex>

namespace tonalyx::measurements {

void SpectrumAveraging::Start(int64_t clockMs) {
    Engine& engine = engine_;
    startMs_ = clockMs;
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

void SpectrumAveraging::Step(const Tick& tick) {
    if (lengthMs_ > 0 && tick.clockMs - startMs_ >= lengthMs_) Stop();
}

// Written on this thread only (the pump reads it), so read without the lock.
bool SpectrumAveraging::Finished() const { return !engine_.measurements.averageRunning; }

void SpectrumAveraging::Stop() {
    std::lock_guard lock(engine_.lock);
    engine_.measurements.averageRunning = false;
}

uint32_t SpectrumAveraging::Count() const {
    std::lock_guard lock(engine_.lock);
    return engine_.spectra.averageCount;
}

}  // namespace tonalyx::measurements
