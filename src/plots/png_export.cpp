// PNG output of plot bitmaps.
#include "plots/png_export.h"

namespace tonalyx::plots {

bool SavePlotPng(const QImage& bitmap, const QString& path) {
    if (bitmap.isNull()) return false;
    return bitmap.save(path, "PNG");
}

}  // namespace tonalyx::plots
