// The path notes of a run's two streams (WaveStream::PathNote) as one line.
// Any thread that holds both streams.
#pragma once

#include "wave_device.h"

#include <QString>

namespace tonalyx::audio {

// Each stream's note, its parts (split at "; ") given once: words both
// streams carry (one audio system's state) are read once, after the
// streams' own.
QString JoinedPathNotes(WaveStream& output, WaveStream& input);

}  // namespace tonalyx::audio
