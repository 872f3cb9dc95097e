// The ALSA streams' period and buffer options (see alsa_size_options.h).
#include "alsa_size_options.h"

#include "audio/alsa/alsa_wave_devices.h"
#include "cli_support.h"

namespace tonalyx::cli {

namespace {

const QString PeriodOption = QStringLiteral("period-ms");
const QString BufferOption = QStringLiteral("buffer-ms");
// A buffer holds this many periods when only one of the two is given.
constexpr double PeriodsPerBuffer = 4.0;

}  // namespace

void AddAlsaSizeOptions(QCommandLineParser& parser) {
    parser.addOption({PeriodOption,
                      QStringLiteral("ALSA: periods of <ms> (default: a quarter of the buffer)."),
                      QStringLiteral("ms")});
    parser.addOption({BufferOption,
                      QStringLiteral("ALSA: a buffer of <ms> (default: 200 for the live panels, "
                                     "2000 for measuring runs; four periods with --period-ms)."),
                      QStringLiteral("ms")});
}

void ApplyAlsaSizeOptions(const CliContext& context) {
    const QCommandLineParser& parser = *context.parser;
    const bool period = parser.isSet(PeriodOption), buffer = parser.isSet(BufferOption);
    if (!period && !buffer) return;
    const QString backend = parser.value(QStringLiteral("backend"));
    if (context.virtualAudio || (!backend.isEmpty() && backend != QLatin1String("alsa")))
        throw CliError{ExitUsage,
                       QStringLiteral("--%1 and --%2 are for ALSA's devices (--backend alsa)")
                           .arg(PeriodOption, BufferOption)};
    double periodMs = NumberOption(context, PeriodOption, 0.1, 1000.0, 0.0);
    double bufferMs = NumberOption(context, BufferOption, 0.2, 10000.0, 0.0);
    if (!period) periodMs = bufferMs / PeriodsPerBuffer;
    if (!buffer) bufferMs = periodMs * PeriodsPerBuffer;
    if (bufferMs < 2.0 * periodMs)
        throw CliError{ExitUsage, QStringLiteral("--%1 must hold at least two periods of --%2")
                                      .arg(BufferOption, PeriodOption)};
    audio::AlsaDevices().ChooseStreamSizes(periodMs, bufferMs);
}

}  // namespace tonalyx::cli
