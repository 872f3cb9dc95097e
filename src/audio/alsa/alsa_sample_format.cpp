// Sample formats and the playback volume for ALSA (see alsa_sample_format.h).
#include "alsa_sample_format.h"

#include <cmath>
#include <cstring>

namespace tonalyx::audio {

namespace {

constexpr uint16_t PcmTag = 1, FloatTag = 3;

template <typename Int>
void ScaleInts(char* bytes, uint32_t samples, float gain) {
    for (uint32_t i = 0; i < samples; ++i) {
        Int v;
        std::memcpy(&v, bytes + i * sizeof(Int), sizeof(Int));
        v = static_cast<Int>(std::lround(static_cast<double>(v) * gain));
        std::memcpy(bytes + i * sizeof(Int), &v, sizeof(Int));
    }
}

}  // namespace

bool AlsaFormatOf(const WaveFormat& format, snd_pcm_format_t* alsa) {
    const uint16_t bits = format.bitsPerSample;
    const uint16_t valid = format.validBitsPerSample ? format.validBitsPerSample : bits;
    if (format.channels == 0 || format.blockAlign != format.channels * bits / 8) return false;
    if (format.formatTag == FloatTag && bits == 32 && valid == 32)
        *alsa = SND_PCM_FORMAT_FLOAT_LE;
    else if (format.formatTag == PcmTag && bits == 16 && valid == 16)
        *alsa = SND_PCM_FORMAT_S16_LE;
    else if (format.formatTag == PcmTag && bits == 32 && valid == 32)
        *alsa = SND_PCM_FORMAT_S32_LE;
    else if (format.formatTag == PcmTag && bits == 32 && valid == 24)
        *alsa = SND_PCM_FORMAT_S24_LE;  // the low three bytes of 32
    else
        return false;
    return true;
}

void ScaleSamples(snd_pcm_format_t alsa, char* bytes, uint32_t samples, float gain) {
    // Little-endian samples on a little-endian machine (the formats above).
    switch (alsa) {
        case SND_PCM_FORMAT_S16_LE:
            ScaleInts<int16_t>(bytes, samples, gain);
            break;
        case SND_PCM_FORMAT_S32_LE:
        case SND_PCM_FORMAT_S24_LE:  // sign-extended in 32: scales like a 32-bit one
            ScaleInts<int32_t>(bytes, samples, gain);
            break;
        case SND_PCM_FORMAT_FLOAT_LE:
            for (uint32_t i = 0; i < samples; ++i) {
                float v;
                std::memcpy(&v, bytes + 4 * i, 4);
                v *= gain;
                std::memcpy(bytes + 4 * i, &v, 4);
            }
            break;
        default:
            break;
    }
}

}  // namespace tonalyx::audio
