// Small helpers on file paths written with "/" separators. Any thread.
#pragma once

#include <QString>

namespace tonalyx::files {

// The file name of a path without its folder.
QString ExtractFileName(const QString& path);
// Replaces what follows the last dot after the last folder separator by
// `extension` (with its dot), or appends it when there is no dot.
QString ChangeFileExt(const QString& path, const QString& extension);

}  // namespace tonalyx::files
