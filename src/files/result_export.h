// The save steps shared by the four File menu handlers of the test windows:
// a table through its writer (result_tables.h) or a picture. UI thread.
#pragma once

#include "files/result_tables.h"

#include <QString>

class QImage;

// The table save handlers' steps: save dialog with `title`, proposing
// `proposedName`; the chosen name gets ".csv", an existing file is replaced
// only after the user agrees; then ExportFileName is set and `writer` runs.
// Returns true when a table was written.
bool SaveTableAs(const QString& title, const QString& proposedName, bool (*writer)());

// The picture save handlers' steps: save dialog proposing `proposedName` and
// offering Windows bitmap (default) and PNG; the chosen name gets ".bmp" or
// ".png" to match, an existing file is replaced only after the user agrees;
// then `picture` is written as a 24-bit image of that type. A file that cannot
// be created or written is reported with the reason. Returns true when saved.
bool SavePictureAs(const QImage& picture, const QString& proposedName);

// Dialog titles of the four handlers.
inline constexpr const char* SweepTableTitle = "Save As Text File (*.csv) - ";
inline constexpr const char* AverageTableTitle = "Save As Text File (*.csv)";
inline constexpr const char* PictureTitle = "Save As Windows Bitmap(*.bmp)";
