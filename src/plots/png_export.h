// Writes a plot bitmap to a PNG file. UI thread.
#pragma once

#include <QImage>
#include <QString>

namespace tonalyx::plots {

// Writes `bitmap` to `path` as PNG; false when the file could not be written.
bool SavePlotPng(const QImage& bitmap, const QString& path);

}  // namespace tonalyx::plots
