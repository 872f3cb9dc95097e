// Choosing the name of the next recording: record001.wav onward in the output
// folder. UI thread, before the engine's lock is taken (it reads the folder).
#pragma once

#include "core/engine.h"

#include <QString>

namespace tonalyx::files {

inline constexpr int MaxRecordNumber = 100000;

// The file name for number n: "record" + n with at least three digits + ".wav".
QString RecordFileName(int number);

// Sets RecFile to OutputFolder + "/" + the first name recordNNN.wav for which
// neither recordNNN.wav nor recordNNN.mp3 exists in the folder. Returns false,
// leaving RecFile as it was, when all numbers up to MaxRecordNumber are taken.
bool NextRecordFileName(Engine& engine);

}  // namespace tonalyx::files
