// Fixed-part and trace memory of the plots.
#include "plots/plot_cache.h"

#include "core/state.h"

#include <algorithm>
#include <cstring>

namespace {
// Raised by ForgetPlotCaches; what was kept under an older value is not used.
unsigned Generation = 1;
}  // namespace

void ForgetPlotCaches() {
    ++Generation;
}

LayerKey PanelLayerKey(const QImage& bitmap, int panel) {
    LayerKey key;
    key.Add(bitmap.width());
    key.Add(bitmap.height());
    key.Add(CurrentEngine().display.plotLeft);
    key.Add(CurrentEngine().display.plotTop);
    key.Add(CurrentEngine().display.plotRight);
    key.Add(CurrentEngine().display.plotBottom);
    key.Add(CurrentEngine().display.plotQuarterRow);
    key.Add(CurrentEngine().display.plotMidRow);
    key.Add(CurrentEngine().display.plotThreeQuarterRow);
    key.Add(CurrentEngine().display.plotBackground);
    key.Add(CurrentEngine().display.traceColor[panel].Left);
    key.Add(CurrentEngine().display.traceColor[panel].Right);
    key.Add(panel);
    key.Add(CurrentEngine().generator.on);
    key.Add(CurrentEngine().generator.waveSine);
    key.Add(CurrentEngine().generator.freqLeft);
    key.Add(CurrentEngine().generator.freqRight);
    key.Add(CurrentEngine().format.sampleRate);
    key.text = CurrentEngine().devices.sourceName[panel];
    return key;
}

bool PlotCache::Usable(const LayerKey& key) {
    return key.count <= static_cast<int>(key.values.size());
}

bool PlotCache::Unchanged(const QImage& bitmap, const LayerKey& key,
                          std::initializer_list<TraceBytes> traces) const {
    if (drawnImage_ == 0 || drawnGeneration_ != Generation || bitmap.isNull() ||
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

bool PlotCache::RestoreLayer(QImage& bitmap, const LayerKey& key) const {
    if (!layerValid_ || layerGeneration_ != Generation || !Usable(key) || !(key == layerKey_) ||
        layer_.size() != bitmap.size() || layer_.format() != bitmap.format() ||
        layer_.bytesPerLine() != bitmap.bytesPerLine())
        return false;
    std::memcpy(bitmap.bits(), layer_.constBits(), static_cast<std::size_t>(bitmap.sizeInBytes()));
    return true;
}

void PlotCache::KeepLayer(const QImage& bitmap, const LayerKey& key) {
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
    layerGeneration_ = Generation;
}

void PlotCache::KeepTraces(const QImage& bitmap, const LayerKey& key,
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
    drawnGeneration_ = Generation;
}
