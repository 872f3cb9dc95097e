// Pictures of the display panels' plots for saving: the plot as shown, or
// drawn afresh at a multiple of its size. UI thread.
#pragma once

#include "core/engine.h"

#include <QImage>

namespace tonalyx::plots {

// The waveform (`waveform`) or spectrum plot of `panel` as it is shown
// (scale 1), or drawn again from the same shown data `scale` times as large.
QImage RenderPanelPlot(Engine& engine, int panel, bool waveform, int scale);

}  // namespace tonalyx::plots
