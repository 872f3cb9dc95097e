// What the user reads when ALSA refuses to open a PCM: a busy card (a sound
// server holds it) names what to do; a format the PCM refuses names what it
// takes. Plain text; any thread.
#pragma once

#include "audio/wave_device.h"

#include <QString>

namespace tonalyx::audio {

// The text for a failed snd_pcm_open (a negative errno), on one line.
QString AlsaOpenErrorText(int error);

// The text for `pcm` refusing `format`; `takes` is what it takes, in words
// (AlsaCapsText).
QString AlsaRefusalText(const QString& pcm, const WaveFormat& format, const QString& takes);

// The device layer's result code for a failed snd_pcm_open.
int AlsaOpenErrorCode(int error);

}  // namespace tonalyx::audio
