// Sample conversion for the JACK ports (see jack_sample_codec.h).
#include "jack_sample_codec.h"

#include "jack_cycle.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace tonalyx::audio {

namespace {

constexpr uint16_t PcmTag = 1, FloatTag = 3;
constexpr double Scale16 = 32768.0, Scale24 = 8388608.0, Scale32 = 2147483648.0;

template <typename Int>
Int Quantize(float v, double scale) {
    const double q = std::nearbyint(static_cast<double>(v) * scale);
    return static_cast<Int>(std::clamp(q, -scale, scale - 1.0));
}

}  // namespace

bool JackSampleKindOf(const WaveFormat& format, JackSampleKind* kind) {
    if (format.channels < 1 || format.channels > JackMaxChannels) return false;
    const uint16_t bits = format.bitsPerSample;
    const uint16_t valid = format.validBitsPerSample ? format.validBitsPerSample : bits;
    if (format.formatTag == FloatTag && bits == 32 && valid == 32)
        *kind = JackSampleKind::F32;
    else if (format.formatTag == PcmTag && bits == 16 && valid == 16)
        *kind = JackSampleKind::S16;
    else if (format.formatTag == PcmTag && bits == 32 && valid == 32)
        *kind = JackSampleKind::S32;
    else if (format.formatTag == PcmTag && bits == 32 && valid == 24)
        *kind = JackSampleKind::S24In32;
    else
        return false;
    return format.blockAlign == format.channels * bits / 8;
}

void ToFloat(JackSampleKind kind, int channels, const char* bytes, float* samples, uint32_t frames,
             float gain) {
    const uint32_t count = static_cast<uint32_t>(channels) * frames;
    for (uint32_t i = 0; i < count; ++i) {
        double v = 0.0;
        switch (kind) {
            case JackSampleKind::S16:
                v = qFromLittleEndian<int16_t>(bytes + 2 * i) / Scale16;
                break;
            case JackSampleKind::S32:
                v = qFromLittleEndian<int32_t>(bytes + 4 * i) / Scale32;
                break;
            case JackSampleKind::S24In32:
                // The low three bytes carry the sample: shift up and back
                // down to extend its sign.
                v = (static_cast<int32_t>(qFromLittleEndian<uint32_t>(bytes + 4 * i) << 8) >> 8) /
                    Scale24;
                break;
            case JackSampleKind::F32:
                v = qFromLittleEndian<float>(bytes + 4 * i);
                break;
        }
        samples[i] = static_cast<float>(v * gain);
    }
}

void FromFloat(JackSampleKind kind, int channels, const float* samples, char* bytes,
               uint32_t frames) {
    const uint32_t count = static_cast<uint32_t>(channels) * frames;
    for (uint32_t i = 0; i < count; ++i) {
        switch (kind) {
            case JackSampleKind::S16:
                qToLittleEndian<int16_t>(Quantize<int16_t>(samples[i], Scale16), bytes + 2 * i);
                break;
            case JackSampleKind::S32:
                qToLittleEndian<int32_t>(Quantize<int32_t>(samples[i], Scale32), bytes + 4 * i);
                break;
            case JackSampleKind::S24In32:
                qToLittleEndian<int32_t>(Quantize<int32_t>(samples[i], Scale24), bytes + 4 * i);
                break;
            case JackSampleKind::F32:
                qToLittleEndian<float>(samples[i], bytes + 4 * i);
                break;
        }
    }
}

}  // namespace tonalyx::audio
