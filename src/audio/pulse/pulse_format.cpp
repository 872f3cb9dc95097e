// Sample specs and buffer sizes (see pulse_format.h).
#include "pulse_format.h"

namespace tonalyx::audio {

namespace {

constexpr uint16_t PcmTag = 1, FloatTag = 3;
constexpr int MaxChannels = 8;
constexpr uint32_t Unset = static_cast<uint32_t>(-1);  // the server's default

uint32_t Bytes(const pa_sample_spec& sampleSpec, int ms) {
    return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &sampleSpec));
}

}  // namespace

bool SampleSpecOf(const WaveFormat& format, pa_sample_spec* sampleSpec) {
    if (format.channels < 1 || format.channels > MaxChannels) return false;
    const uint16_t bits = format.bitsPerSample;
    const uint16_t valid = format.validBitsPerSample ? format.validBitsPerSample : bits;
    pa_sample_format_t sample = PA_SAMPLE_INVALID;
    if (format.formatTag == FloatTag && bits == 32 && valid == 32)
        sample = PA_SAMPLE_FLOAT32LE;
    else if (format.formatTag == PcmTag && bits == 8 && valid == 8)
        sample = PA_SAMPLE_U8;
    else if (format.formatTag == PcmTag && bits == 16 && valid == 16)
        sample = PA_SAMPLE_S16LE;
    else if (format.formatTag == PcmTag && bits == 24 && valid == 24)
        sample = PA_SAMPLE_S24LE;
    else if (format.formatTag == PcmTag && bits == 32 && valid == 24)
        sample = PA_SAMPLE_S24_32LE;
    else if (format.formatTag == PcmTag && bits == 32 && valid == 32)
        sample = PA_SAMPLE_S32LE;
    if (sample == PA_SAMPLE_INVALID) return false;
    sampleSpec->format = sample;
    sampleSpec->channels = static_cast<uint8_t>(format.channels);
    sampleSpec->rate = format.samplesPerSec;
    if (!pa_sample_spec_valid(sampleSpec)) return false;
    return format.blockAlign == pa_frame_size(sampleSpec);
}

pa_buffer_attr PlaybackAttr(const pa_sample_spec& sampleSpec, int bufferMs, bool measuring) {
    pa_buffer_attr attr;
    attr.maxlength = Unset;
    attr.tlength = Bytes(sampleSpec, bufferMs);
    // The server asks the device for a latency of tlength less two minreq:
    // at least half the buffer, so that it works in long pieces (a minreq of
    // half the buffer would ask for none, and a null sink would then work in
    // pieces of half a millisecond).
    attr.minreq = Bytes(sampleSpec, measuring ? bufferMs / 10 : bufferMs / 4);
    attr.prebuf = Unset;  // starts (and starts again after running dry) once full
    attr.fragsize = Unset;
    return attr;
}

pa_buffer_attr RecordingAttr(const pa_sample_spec& sampleSpec, int bufferMs, bool measuring) {
    pa_buffer_attr attr;
    attr.maxlength = Unset;
    attr.tlength = attr.minreq = attr.prebuf = Unset;
    attr.fragsize = Bytes(sampleSpec, measuring ? bufferMs / 10 : bufferMs);
    return attr;
}

}  // namespace tonalyx::audio
