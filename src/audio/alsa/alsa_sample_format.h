// Between the program's PCM formats (WaveFormat) and ALSA's sample formats,
// and the playback volume applied to interleaved samples of one of them.
// Any thread; allocates nothing.
#pragma once

#include "audio/wave_device.h"

#include <alsa/asoundlib.h>

#include <cstdint>

namespace tonalyx::audio {

// ALSA's format for `format` (16- and 32-bit integers, 24 valid bits in 32,
// 32-bit float, little-endian); false when the program has no such format.
bool AlsaFormatOf(const WaveFormat& format, snd_pcm_format_t* alsa);

// Multiplies `samples` interleaved samples of `alsa` at `bytes` by `gain`
// (0..1), rounding to the nearest step.
void ScaleSamples(snd_pcm_format_t alsa, char* bytes, uint32_t samples, float gain);

}  // namespace tonalyx::audio
