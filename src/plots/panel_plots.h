// What the display panels' plots keep between refreshes: the four panel
// bitmaps (a waveform and a spectrum bitmap per panel, entry 0 unused), each
// plot's cache, the held peaks and the log spectrum's bin columns. One per
// engine (engine.panels), made on the UI thread when first asked for; the
// pump never touches it. UI thread.
#pragma once

#include "core/engine.h"
#include "plots/plot_cache.h"

#include <QImage>

namespace tonalyx::plots {

// Column of every bin's frequency, kept between refreshes: the bin table
// changes only at the tone bins, so nearly every column is looked up instead of
// taking a logarithm again.
struct BinColumns {
    int left = 0, right = 0;  // the axis the columns were computed for; none yet
    float freq[SpectrumRowSize];
    int x[SpectrumRowSize];
    bool filled = false;
};

struct PanelPlots {
    QImage waveBitmap[3];
    QImage specBitmap[3];
    // Peak hold per panel: for each bin the highest shown level since it was
    // switched on (or cleared).
    bool peakHold[3] = {};
    float peakLeft[3][SpectrumRowSize] = {};
    float peakRight[3][SpectrumRowSize] = {};
    // Raised by ForgetPlotCaches: what a cache kept under an older value is
    // not used.
    unsigned cacheGeneration = 1;
    PlotCache waveCache[3], linearCache[3], logCache[3];
    BinColumns logColumns;
};

// The engine's panel plots, made when it has none yet.
PanelPlots& Panels(Engine& engine);

}  // namespace tonalyx::plots
