// The format bits of 16-bit stereo per rate, and the live panels' format.
#include "wave_device.h"

#include "core/stream_format.h"

#include <QStringList>

namespace tonalyx::audio {

// A rate outside these four gives 0, which fails every bit test made with it.
uint32_t StereoFormatBit(uint32_t rate) {
    switch (rate) {
        case 44100:
            return FormatStereo16At44100;
        case 48000:
            return FormatStereo16At48000;
        case 88200:
            return FormatStereo16At88200;
        case 96000:
            return FormatStereo16At96000;
        default:
            return 0;
    }
}

// The last rate is taken off to be joined by "and": three rates give "44100, 48000 and 96000 Hz",
// one gives "48000 Hz", none an empty text.
QString StereoFormatRatesText(uint32_t formats) {
    QStringList rates;
    for (const uint32_t rate : SupportedRates)
        if (formats & StereoFormatBit(rate)) rates << QString::number(rate);
    if (rates.isEmpty()) return {};
    const QString last = rates.takeLast();
    return (rates.isEmpty() ? last
                            : rates.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last) +
           QStringLiteral(" Hz");
}

// Bytes per second follow from the frame size: at 4 bytes a frame, 48000 Hz gives 192000.
WaveFormat StereoWaveFormat(uint32_t rate) {
    WaveFormat format;
    format.samplesPerSec = rate;
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
}

}  // namespace tonalyx::audio
