// A glitch hunt's results as files and text: glitch.json (schema version 1,
// numbers with a decimal point), glitch.csv (one line per event, the locale's
// decimal and list separators like every other table) and the summary the
// command prints. Any thread.
#pragma once

#include "measurements/glitch_run.h"

#include <QJsonObject>
#include <QString>

namespace tonalyx::measurements {

inline constexpr int GlitchSchemaVersion = 1;

QJsonObject GlitchJson(const GlitchRunResults& results);
QString GlitchCsv(const GlitchRunResults& results);
// A few lines: the run, the events by kind, the audio system's counts.
QString GlitchSummary(const GlitchRunResults& results);
// "left", "right" or "both".
QString GlitchChannelName(int channel);

// glitch.json and glitch.csv into `folder` (created if missing), each
// replaced only once wholly written; false with a one-line reason.
bool WriteGlitchFolder(const QString& folder, const GlitchRunResults& results, QString* error);

}  // namespace tonalyx::measurements
