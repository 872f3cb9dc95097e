#include "plots/peak_hold.h"

#include "plots/panel_plots.h"

#include <algorithm>

namespace tonalyx::plots {

void SetPeakHold(Engine& engine, int panel, bool on) {
    if (panel < 1 || panel > 2) return;
    PanelPlots& panels = Panels(engine);
    panels.peakHold[panel] = on;
    std::fill(std::begin(panels.peakLeft[panel]), std::end(panels.peakLeft[panel]), 0.0f);
    std::fill(std::begin(panels.peakRight[panel]), std::end(panels.peakRight[panel]), 0.0f);
}

void UpdatePeaks(Engine& engine, int panel) {
    if (panel < 1 || panel > 2) return;
    PanelPlots& panels = Panels(engine);
    if (!panels.peakHold[panel]) return;
    const int last = std::clamp(engine.format.maxBin, -1, SpectrumRowSize - 1);
    for (int k = 0; k <= last; ++k) {
        panels.peakLeft[panel][k] =
            std::max(panels.peakLeft[panel][k], engine.spectra.shownLeft[panel][k]);
        panels.peakRight[panel][k] =
            std::max(panels.peakRight[panel][k], engine.spectra.shownRight[panel][k]);
    }
}

}  // namespace tonalyx::plots
