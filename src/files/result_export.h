// Result export of the test windows: the sweep and averaged-spectrum tables
// (comma-separated text), the extension rule for chosen names, and the save
// steps shared by the four File menu handlers. UI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QImage;

// dB of an amplitude in sample units: (LnFullScale - ln v) / LnDbSpan * (-120),
// with v taken as DbFloorAmplitude below it. Full scale 32767 gives 0 dB.
double ExportDb(double amplitude);

// Write ExportFileName (nothing when it is empty), replacing an existing
// file. On a failure the user is told the error and the lines written so far
// stay in the file. Return true when the whole table was written.
bool WriteSweepCsv();
bool WriteAverageCsv();

// The lines of the two tables (fields joined by ListSeparator, no line
// ends), as the writers put them in the file. AverageCsvLines copies the
// means under AudioLock.
QStringList SweepCsvLines();
QStringList AverageCsvLines();
// The lines as the table files hold them: each ended by CR LF, 8-bit text.
QByteArray TableBytes(const QStringList& lines);

// The table save handlers' steps: save dialog with `title`, proposing
// `proposedName`; the chosen name gets ".csv", an existing file is replaced
// only after the user agrees; then ExportFileName is set and `writer` runs.
// Returns true when a table was written.
bool SaveTableAs(const QString& title, const QString& proposedName, bool (*writer)());

// The picture save handlers' steps: save dialog offering Windows bitmap
// (default) and PNG; the chosen name gets ".bmp" or ".png" to match, an
// existing file is replaced only after the user agrees. A file that cannot
// be created is reported with the reason. Returns true when saved.
bool SavePictureAs(const QImage& picture, const QString& proposedName);

// Dialog titles of the four handlers.
inline constexpr const char* SweepTableTitle = "Save As Text File (*.csv) - ";
inline constexpr const char* AverageTableTitle = "Save As Text File (*.csv)";
inline constexpr const char* PictureTitle = "Save As Windows Bitmap(*.bmp)";
