#include "plots/plot_pictures.h"

#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/plot_cache.h"
#include "plots/waveform_plot.h"

#include <utility>

namespace tonalyx::plots {

QImage RenderPanelPlot(Engine& engine, int panel, bool waveform, int scale) {
    if (panel < 1 || panel > 2) return {};
    PanelPlots& panels = Panels(engine);
    QImage& shown = waveform ? panels.waveBitmap[panel] : panels.specBitmap[panel];
    if (scale <= 1) return shown.copy();
    // The plot routines draw into the panel's bitmap: they are given the large
    // one for this drawing, then the shown one is put back untouched. The
    // plots' memory of what they drew is dropped before and after.
    QImage large = CreateScaledPlotBitmap(shown.width(), shown.height(), scale);
    std::swap(shown, large);
    ForgetPlotCaches(engine);
    if (waveform)
        DrawWaveform(engine, panel);
    else if (engine.display.logSpectrum[panel])
        DrawLogSpectrum(engine, panel);
    else
        DrawLinearSpectrum(engine, panel);
    std::swap(shown, large);
    ForgetPlotCaches(engine);
    return large;
}

}  // namespace tonalyx::plots
