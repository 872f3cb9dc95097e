// Fixed-part and trace memory of the plots.
#include "plots/plot_cache.h"

#include "plots/panel_plots.h"

#include <algorithm>
#include <cstring>

namespace tonalyx::plots {

void ForgetPlotCaches(Engine& engine) { ++Panels(engine).cacheGeneration; }

LayerKey PanelLayerKey(const Engine& engine, const QImage& bitmap, int panel) {
    LayerKey key;
    key.Add(bitmap.width());
    key.Add(bitmap.height());
    key.Add(engine.display.plotLeft);
    key.Add(engine.display.plotTop);
    key.Add(engine.display.plotRight);
    key.Add(engine.display.plotBottom);
    key.Add(engine.display.plotQuarterRow);
    key.Add(engine.display.plotMidRow);
    key.Add(engine.display.plotThreeQuarterRow);
    key.Add(engine.display.plotBackground);
    key.Add(engine.display.traceColor[panel].Left);
    key.Add(engine.display.traceColor[panel].Right);
    key.Add(panel);
    key.Add(engine.generator.on);
    key.Add(engine.generator.waveSine);
    key.Add(engine.generator.freqLeft);
    key.Add(engine.generator.freqRight);
    key.Add(engine.format.sampleRate);
    key.text = engine.devices.sourceName[panel];
    return key;
}

bool PlotCache::Usable(const LayerKey& key) {
    return key.count <= static_cast<int>(key.values.size());
}

bool PlotCache::Unchanged(unsigned generation, const QImage& bitmap, const LayerKey& key,
                          std::initializer_list<TraceBytes> traces) const {
    if (drawnImage_ == 0 || drawnGeneration_ != generation || bitmap.isNull() ||
        bitmap.cacheKey() != drawnImage_ || !Usable(key) || !(key == drawnKey_))
        return false;
    std::size_t offset = 0;
    for (const TraceBytes& t : traces) {
        if (offset + t.bytes > drawnTraces_.size() ||
            std::memcmp(drawnTraces_.data() + offset, t.data, t.bytes) != 0)
            return false;
        offset += t.bytes;
    }
    return offset == drawnTraces_.size();
}

bool PlotCache::RestoreLayer(unsigned generation, QImage& bitmap, const LayerKey& key) const {
    if (!layerValid_ || layerGeneration_ != generation || !Usable(key) || !(key == layerKey_) ||
        layer_.size() != bitmap.size() || layer_.format() != bitmap.format() ||
        layer_.bytesPerLine() != bitmap.bytesPerLine())
        return false;
    std::memcpy(bitmap.bits(), layer_.constBits(), static_cast<std::size_t>(bitmap.sizeInBytes()));
    return true;
}

void PlotCache::KeepLayer(unsigned generation, const QImage& bitmap, const LayerKey& key) {
    layerValid_ = false;
    if (!Usable(key) || bitmap.isNull()) return;
    if (layer_.size() == bitmap.size() && layer_.format() == bitmap.format() &&
        layer_.bytesPerLine() == bitmap.bytesPerLine())
        std::memcpy(layer_.bits(), bitmap.constBits(),
                    static_cast<std::size_t>(bitmap.sizeInBytes()));
    else
        layer_ = bitmap.copy();
    layerKey_ = key;
    layerValid_ = true;
    layerGeneration_ = generation;
}

void PlotCache::KeepTraces(unsigned generation, const QImage& bitmap, const LayerKey& key,
                           std::initializer_list<TraceBytes> traces) {
    drawnImage_ = 0;
    if (!Usable(key) || bitmap.isNull()) return;
    drawnTraces_.clear();
    for (const TraceBytes& t : traces) {
        const auto* bytes = static_cast<const unsigned char*>(t.data);
        drawnTraces_.insert(drawnTraces_.end(), bytes, bytes + t.bytes);
    }
    drawnKey_ = key;
    drawnImage_ = bitmap.cacheKey();
    drawnGeneration_ = generation;
}

}  // namespace tonalyx::plots
