// Texts for refused ALSA opens (see alsa_open_text.h).
#include "alsa_open_text.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace tonalyx::audio {

QString AlsaOpenErrorText(int error) {
    switch (-error) {
        case EBUSY:
            return QStringLiteral(
                "the card is held by a sound server: stop it (systemctl --user stop pipewire "
                "pipewire-pulse wireplumber / pulseaudio) or use the 'pulse' or 'pipewire' PCM");
        case ENOENT:
        case ENODEV:
            return QStringLiteral("no such PCM or card (%1)")
                .arg(QString::fromUtf8(snd_strerror(error)));
        case EACCES:
        case EPERM:
            return QStringLiteral("no permission to open it (is the user in the 'audio' group?)");
        default:
            return QStringLiteral("it could not be opened: %1")
                .arg(QString::fromUtf8(snd_strerror(error)));
    }
}

QString AlsaRefusalText(const QString& pcm, const WaveFormat& format, const QString& takes) {
    const QString sample =
        format.formatTag == 3
            ? QStringLiteral("32-bit float")
            : QStringLiteral("%1-bit").arg(format.validBitsPerSample ? format.validBitsPerSample
                                                                     : format.bitsPerSample);
    return QStringLiteral("The ALSA PCM '%1' does not take %2 Hz %3 with %4 channels; it takes %5.")
        .arg(pcm)
        .arg(format.samplesPerSec)
        .arg(sample)
        .arg(format.channels)
        .arg(takes);
}

int AlsaOpenErrorCode(int error) {
    switch (-error) {
        case EBUSY:
            return WaveErrorBusy;
        case ENOENT:
        case ENODEV:
            return WaveErrorBadDevice;
        default:
            return WaveErrorGeneric;
    }
}

}  // namespace tonalyx::audio
