// The result tables of the test windows: the sine sweep's and the averaged
// spectrum's lines (comma-separated text), their dB conversion, and the
// writers that put them in ExportFileName. UI thread.
#pragma once

#include "core/engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tonalyx::files {

// dB of an amplitude in sample units: (LnFullScale - ln v) / LnDbSpan * (-120),
// with v taken as DbFloorAmplitude below it. Full scale 32767 gives 0 dB.
double ExportDb(double amplitude);

// Write ExportFileName (nothing when it is empty), replacing an existing
// file. On a failure the user is told the error and the lines written so far
// stay in the file. Return true when the whole table was written.
bool WriteSweepCsv(Engine& engine);
bool WriteAverageCsv(Engine& engine);

// The lines of the two tables (fields joined by ListSeparator, no line
// ends), as the writers put them in the file. AverageCsvLines copies the
// means under the engine's lock.
QStringList SweepCsvLines(const Engine& engine);
QStringList AverageCsvLines(Engine& engine);
// The lines as the table files hold them: each ended by CR LF, 8-bit text.
QByteArray TableBytes(const QStringList& lines);

// The messages for a result file that cannot be created or fails while it is
// written, with the system's reason; shown through the dialog seam.
void ReportCreateError(Engine& engine, const QString& path, const QString& reason);
void ReportWriteError(Engine& engine, const QString& path, const QString& reason);

}  // namespace tonalyx::files
