// What a plot keeps between refreshes so that a refresh draws only what
// changed: its fixed part (frame, heading, labels, grid) drawn once per set of
// inputs, and the trace data it last drew, so that an unchanged plot (a closed
// input, a stopped generator, a steady tone) is not drawn again. UI thread.
#pragma once

#include "core/engine.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace tonalyx::plots {

// The inputs of a plot's fixed part: numbers and one text. Equal keys draw the
// same pixels.
struct LayerKey {
    std::array<double, 32> values{};
    int count = 0;
    QString text;

    void Add(double v) {
        if (count < static_cast<int>(values.size())) values[count] = v;
        ++count;  // an overfull key never equals a stored one (see PlotCache)
    }
    bool operator==(const LayerKey&) const = default;
};

// The numbers every panel plot's fixed part depends on: bitmap size, plot
// area, background and trace colours, heading (source name, generator tones)
// and the sample rate.
LayerKey PanelLayerKey(const Engine& engine, const QImage& bitmap, int panel);

// One block of trace input, compared byte for byte.
struct TraceBytes {
    const void* data;
    std::size_t bytes;
};

// Makes every panel plot of the engine draw its fixed part and traces afresh
// at its next refresh.
void ForgetPlotCaches(Engine& engine);

class PlotCache {
  public:
    // `generation` is the caches' generation now (ForgetPlotCaches raises
    // it): what was kept under another one is not used.
    //
    // True when `bitmap` still holds what was drawn with this key and these
    // traces and has not been written since: the plot need not be drawn.
    bool Unchanged(unsigned generation, const QImage& bitmap, const LayerKey& key,
                   std::initializer_list<TraceBytes> traces) const;
    // Copies the fixed part drawn with `key` into `bitmap` and returns true;
    // false when it was drawn with other inputs (or never): the caller draws it
    // and calls KeepLayer.
    bool RestoreLayer(unsigned generation, QImage& bitmap, const LayerKey& key) const;
    void KeepLayer(unsigned generation, const QImage& bitmap, const LayerKey& key);
    // After a complete drawing: remembers the traces and the bitmap's state.
    void KeepTraces(unsigned generation, const QImage& bitmap, const LayerKey& key,
                    std::initializer_list<TraceBytes> traces);

  private:
    static bool Usable(const LayerKey& key);

    QImage layer_;
    LayerKey layerKey_;
    bool layerValid_ = false;
    unsigned layerGeneration_ = 0;

    qint64 drawnImage_ = 0;  // QImage::cacheKey after the last drawing; 0: none
    unsigned drawnGeneration_ = 0;
    LayerKey drawnKey_;
    std::vector<unsigned char> drawnTraces_;  // grows once, then reused
};

}  // namespace tonalyx::plots
