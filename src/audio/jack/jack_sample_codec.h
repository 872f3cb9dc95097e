// Between the program's PCM formats and JACK's float samples: 16- and 32-bit
// integers (24 valid bits in 32, sign-extended), 32-bit float; 1 to 8
// interleaved channels, one port each. Any thread; allocates nothing.
#pragma once

#include "audio/wave_device.h"

#include <cstdint>

namespace tonalyx::audio {

enum class JackSampleKind { S16, S32, S24In32, F32 };

// The kind for `format`; false when the ports cannot carry it.
bool JackSampleKindOf(const WaveFormat& format, JackSampleKind* kind);

// `frames` frames of `channels` interleaved samples of `kind` at `bytes` to
// interleaved float, times `gain`.
void ToFloat(JackSampleKind kind, int channels, const char* bytes, float* samples, uint32_t frames,
             float gain);
// Interleaved float to `kind`, rounded to the nearest step and held within
// full scale.
void FromFloat(JackSampleKind kind, int channels, const float* samples, char* bytes,
               uint32_t frames);

}  // namespace tonalyx::audio
