// The layer's formats in the sound server's terms: the sample format for a
// WaveFormat, and the buffer sizes a stream asks for. Any thread.
#pragma once

#include "audio/wave_device.h"

#include <pulse/pulseaudio.h>

namespace tonalyx::audio {

// The server's sample format for `format`; false for a format the layer does
// not offer: 1 to 8 channels; unsigned 8-bit, signed 16-bit, 24-bit (packed
// in 3 bytes, or in the low bytes of 32), 32-bit, or 32-bit float; a rate
// the server takes (44.1 to 192 kHz and more).
bool SampleSpecOf(const WaveFormat& format, pa_sample_spec* sampleSpec);

// Buffer sizes of a stream of `sampleSpec`. Live (the panels): playback keeps
// `bufferMs` queued in the server and is asked for more at each quarter;
// recording gets its sound in pieces of `bufferMs`. Measuring: playback keeps
// `bufferMs` queued, asked for more at each tenth of it; recording gets its
// sound in pieces of a tenth.
pa_buffer_attr PlaybackAttr(const pa_sample_spec& sampleSpec, int bufferMs, bool measuring);
pa_buffer_attr RecordingAttr(const pa_sample_spec& sampleSpec, int bufferMs, bool measuring);

}  // namespace tonalyx::audio
