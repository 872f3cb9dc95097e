// The save steps shared by the four File menu handlers of the test windows:
// a table through its writer (result_tables.h) or a picture. UI thread.
#pragma once

#include "core/engine.h"
#include "files/result_tables.h"

#include <QString>

#include <functional>

class QImage;

namespace tonalyx::files {

// The table save handlers' steps: save dialog with `title`, proposing
// `proposedName`; the chosen name gets ".csv", an existing file is replaced
// only after the user agrees; then ExportFileName is set and `writer` runs.
// Returns true when a table was written.
bool SaveTableAs(Engine& engine, const QString& title, const QString& proposedName,
                 bool (*writer)(Engine&));

// The picture save handlers' steps: save dialog proposing `proposedName` and
// offering Windows bitmap (default), PNG at the plot's size and PNG at twice
// its size; the chosen name gets ".bmp" or ".png" to match, an existing file
// is replaced only after the user agrees; then the picture that `render`
// gives for the chosen scale (1 or 2) is written as a 24-bit image of that
// type. A file that cannot be created or written is reported with the
// reason. Returns true when saved.
using PictureRender = std::function<QImage(int scale)>;
bool SavePictureAs(Engine& engine, const PictureRender& render, const QString& proposedName);
// The picture filters of the save dialog, in their order.
inline constexpr const char* BitmapFilter = "Bitmaps (*.bmp)";
inline constexpr const char* PngFilter = "PNG pictures (*.png)";
inline constexpr const char* PngTwiceFilter = "PNG pictures at twice the size (*.png)";

// Dialog titles of the four handlers.
inline constexpr const char* SweepTableTitle = "Save As Text File (*.csv) - ";
inline constexpr const char* AverageTableTitle = "Save As Text File (*.csv)";
inline constexpr const char* PictureTitle = "Save Picture";

}  // namespace tonalyx::files
