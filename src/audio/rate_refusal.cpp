// The one-line refusal of a device that does not take the engine's rate.
#include "rate_refusal.h"

#include "wave_device.h"

namespace tonalyx::audio {

// A rate StereoFormatBit does not know has bit 0, so any device that gets past the first test is
// refused at it.
QString RateRefusalText(const QString& kind, const DeviceCaps& caps, uint32_t rate) {
    if (caps.formats < FormatStereo16At44100 || (caps.formats & StereoFormatBit(rate))) return {};
    const QString takes = StereoFormatRatesText(caps.formats);
    // The bitwise test is zero when a single rate bit is set: 48000 alone gives "it runs at 48000
    // Hz", 44100 with 48000 gives "it takes 44100 and 48000 Hz".
    const uint32_t rateBits = caps.formats & FormatStereo16AtEveryRate;
    const QString what = takes.isEmpty() ? QStringLiteral("it takes no rate the program runs at")
                         : (rateBits & (rateBits - 1)) == 0
                             ? QStringLiteral("it runs at %1").arg(takes)
                             : QStringLiteral("it takes %1").arg(takes);
    return QStringLiteral("The %1 device '%2' does not take %3 Hz 16-bit stereo (%4).")
        .arg(kind, caps.name)
        .arg(rate)
        .arg(what);
}

}  // namespace tonalyx::audio
