#include "plots/peak_hold.h"

#include <algorithm>

bool PeakHold[3];
float PeakSpectrumLeft[3][SpectrumRowSize];
float PeakSpectrumRight[3][SpectrumRowSize];

void SetPeakHold(int panel, bool on) {
    if (panel < 1 || panel > 2) return;
    PeakHold[panel] = on;
    std::fill(std::begin(PeakSpectrumLeft[panel]), std::end(PeakSpectrumLeft[panel]), 0.0f);
    std::fill(std::begin(PeakSpectrumRight[panel]), std::end(PeakSpectrumRight[panel]), 0.0f);
}

void UpdatePeaks(int panel) {
    Engine& engine = CurrentEngine();
    if (panel < 1 || panel > 2 || !PeakHold[panel]) return;
    const int last = std::clamp(engine.format.maxBin, -1, SpectrumRowSize - 1);
    for (int k = 0; k <= last; ++k) {
        PeakSpectrumLeft[panel][k] =
            std::max(PeakSpectrumLeft[panel][k], engine.spectra.shownLeft[panel][k]);
        PeakSpectrumRight[panel][k] =
            std::max(PeakSpectrumRight[panel][k], engine.spectra.shownRight[panel][k]);
    }
}
