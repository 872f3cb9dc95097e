// The live commands' rate (see live_rate.h).
#include "live_rate.h"

#include "audio/audio_backend.h"
#include "core/stream_format.h"

using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {
// Adds the --rate option to a live command and turns it into the rate the devices are opened at. A
// given value is parsed and checked first; ChooseLiveRate then settles the rate from it and the
// engine, and that answer is checked again before the caller gets it.
const QString RateOption = QStringLiteral("rate");
}  // namespace

void AddLiveRateOption(QCommandLineParser& parser) {
    parser.addOption({RateOption,
                      QStringLiteral("Sample rate of the devices: %1 (default: the audio "
                                     "system's own, a JACK server's; else 44100).")
                          .arg(SupportedRatesText()),
                      QStringLiteral("hz")});
}

uint32_t LiveRate(const CliContext& context) {
    // Zero is what ChooseLiveRate receives when --rate is absent.
    uint32_t requested = 0;
    if (context.parser->isSet(RateOption)) {
        const QString text = context.parser->value(RateOption);
        bool ok = false;
        const uint32_t rate = text.toUInt(&ok);
        if (!ok || !IsSupportedRate(rate))
            throw CliError{
                ExitUsage,
                QStringLiteral("--rate must be %1, not '%2'").arg(SupportedRatesText(), text)};
        requested = rate;
    }
    const uint32_t rate = ChooseLiveRate(*context.engine, requested);
    // The chosen rate can still be unsupported when the user asked for nothing, so this is a
    // failed run, not a usage error.
    if (!IsSupportedRate(rate))
        throw CliError{ExitRunFailed, QStringLiteral("the devices run at %1 Hz; the program "
                                                     "runs at %2 Hz")
                                          .arg(rate)
                                          .arg(SupportedRatesText())};
    return rate;
}

}  // namespace tonalyx::cli
