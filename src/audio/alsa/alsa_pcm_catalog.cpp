// Listing the configuration's PCMs and reading their hardware parameters.
#include "alsa_pcm_catalog.h"

#include "alsa_open_text.h"
#include "audio/wave_device.h"
#include "core/stream_format.h"

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <memory>

namespace tonalyx::audio {

namespace {

constexpr std::array<unsigned, 11> CommonRates = {8000,  11025, 16000, 22050,  32000, 44100,
                                                  48000, 88200, 96000, 176400, 192000};
constexpr std::array<snd_pcm_format_t, 4> ProgramFormats = {
    SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_FLOAT_LE};

void Quiet(const char*, int, const char*, int, const char*, ...) {}

QString Hint(void* hint, const char* id) {
    char* text = snd_device_name_get_hint(hint, id);
    if (!text) return {};
    QString value = QString::fromUtf8(text);
    std::free(text);
    return value;
}

// Whether `params` (a copy is changed) take `rate`, 16-bit stereo together.
bool TakesStereo16At(snd_pcm_t* pcm, const snd_pcm_hw_params_t* params, unsigned rate) {
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&trial);
    snd_pcm_hw_params_copy(trial, params);
    return snd_pcm_hw_params_set_format(pcm, trial, SND_PCM_FORMAT_S16_LE) == 0 &&
           snd_pcm_hw_params_set_channels(pcm, trial, 2) == 0 &&
           snd_pcm_hw_params_set_rate(pcm, trial, rate, 0) == 0;
}

// The plugin type of a PCM the configuration defines by a plain name
// ("pcm.jack { type jack ... }"); empty for a name with arguments or none.
QString PcmType(const QString& name) {
    if (name.contains(QLatin1Char(':')) || snd_config_update() < 0 || !snd_config) return {};
    snd_config_t* pcm = nullptr;
    snd_config_t* type = nullptr;
    const char* text = nullptr;
    const QByteArray key = "pcm." + name.toUtf8();
    if (snd_config_search(snd_config, key.constData(), &pcm) < 0 ||
        snd_config_search(pcm, "type", &type) < 0 || snd_config_get_string(type, &text) < 0)
        return {};
    return QString::fromUtf8(text);
}

}  // namespace

void SilenceAlsaLibMessages() { snd_lib_error_set_handler(Quiet); }

std::vector<AlsaPcmHint> ListAlsaPcms() {
    SilenceAlsaLibMessages();
    std::vector<AlsaPcmHint> pcms;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints) {
        for (void** h = hints; *h; ++h) {
            AlsaPcmHint pcm;
            pcm.name = Hint(*h, "NAME");
            // JACK's graph is a system of its own to the program; its ALSA
            // plugin is left out (and asking it would start a JACK client).
            if (pcm.name.isEmpty() || PcmType(pcm.name) == QLatin1String("jack")) continue;
            pcm.description = Hint(*h, "DESC").replace(QLatin1Char('\n'), QStringLiteral(", "));
            const QString io = Hint(*h, "IOID");
            pcm.playback = io.isEmpty() || io == QLatin1String("Output");
            pcm.capture = io.isEmpty() || io == QLatin1String("Input");
            pcms.push_back(pcm);
        }
        snd_device_name_free_hint(hints);
    }
    const bool hasDefault = std::any_of(pcms.begin(), pcms.end(), [](const AlsaPcmHint& p) {
        return p.name == QLatin1String("default");
    });
    if (!hasDefault) pcms.insert(pcms.begin(), {QStringLiteral("default"), {}, true, true});
    return pcms;
}

AlsaPcmCaps ProbeAlsaPcm(const QString& name, snd_pcm_stream_t direction) {
    SilenceAlsaLibMessages();
    AlsaPcmCaps caps;
    snd_pcm_t* pcm = nullptr;
    caps.openError = snd_pcm_open(&pcm, name.toUtf8().constData(), direction, SND_PCM_NONBLOCK);
    if (caps.openError < 0) return caps;
    caps.openError = 0;
    const std::unique_ptr<snd_pcm_t, int (*)(snd_pcm_t*)> closer(pcm, snd_pcm_close);
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (const int error = snd_pcm_hw_params_any(pcm, params); error < 0) {
        caps.openError = error;
        return caps;
    }
    int dir = 0;
    snd_pcm_hw_params_get_rate_min(params, &caps.rateMin, &dir);
    snd_pcm_hw_params_get_rate_max(params, &caps.rateMax, &dir);
    snd_pcm_hw_params_get_channels_min(params, &caps.channelsMin);
    snd_pcm_hw_params_get_channels_max(params, &caps.channelsMax);
    for (const unsigned rate : CommonRates)
        if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0) caps.rates.push_back(rate);
    for (const snd_pcm_format_t format : ProgramFormats)
        if (snd_pcm_hw_params_test_format(pcm, params, format) == 0)
            caps.formats << QLatin1String(snd_pcm_format_name(format));
    for (const uint32_t rate : SupportedRates)
        if (TakesStereo16At(pcm, params, rate)) caps.stereo16Formats |= StereoFormatBit(rate);
    return caps;
}

QString AlsaCapsText(const AlsaPcmCaps& caps) {
    if (caps.openError < 0) return AlsaOpenErrorText(caps.openError);
    QStringList rates;
    for (const unsigned rate : caps.rates) rates << QString::number(rate);
    const QString range = caps.rateMin == caps.rateMax
                              ? QStringLiteral("%1 Hz").arg(caps.rateMin)
                              : QStringLiteral("%1-%2 Hz").arg(caps.rateMin).arg(caps.rateMax);
    const QString channels =
        caps.channelsMin == caps.channelsMax
            ? QStringLiteral("%1 channel%2")
                  .arg(caps.channelsMin)
                  .arg(caps.channelsMin == 1 ? "" : "s")
            : QStringLiteral("%1-%2 channels").arg(caps.channelsMin).arg(caps.channelsMax);
    return QStringLiteral("%1 (%2), %3, %4")
        .arg(range,
             rates.isEmpty() ? QStringLiteral("no common rate") : rates.join(QLatin1Char(' ')),
             channels,
             caps.formats.isEmpty() ? QStringLiteral("none of the program's sample formats")
                                    : caps.formats.join(QLatin1Char(' ')));
}

}  // namespace tonalyx::audio
