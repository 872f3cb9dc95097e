// `tonalyx localize`: the microphone localization test. The generator plays
// the pulse pairs on the chosen playback device; at every refresh beat
// (100 ms) the pulse delay is measured in input 2's latest block and turned
// into the position: the localization window's measurement, fed by the same
// driver. The values reported are those of the last measurement.
#include "cli_support.h"
#include "command.h"
#include "core/number_format.h"
#include "core/settings_store.h"
#include "core/engine.h"
#include "device_choice.h"
#include "headless_engine.h"
#include "live_rate.h"
#include "virtual_path_option.h"
#include "measurements/localization.h"
#include "measurements/test_signal.h"

#include <QJsonObject>

#include <cmath>

using namespace tonalyx::measurements;

namespace tonalyx::cli {

using measurements::RefreshBeatMs;

namespace {

const QString OutputOption = QStringLiteral("output");
const QString InputOption = QStringLiteral("input");
const QString SecondsOption = QStringLiteral("seconds");
const QString SpeedOption = QStringLiteral("speed");

constexpr double DefaultSeconds = 2.0;
constexpr double MinSeconds = 0.5;
constexpr double MaxSeconds = 3600.0;
constexpr double MinSpeed = 100.0;
constexpr double MaxSpeed = 2000.0;

}  // namespace

void AddLocalizeOptions(QCommandLineParser& parser) {
    parser.addOption({OutputOption, QStringLiteral("Playback device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({InputOption, QStringLiteral("Recording device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({SecondsOption,
                      QStringLiteral("How long to measure (0.5 to 3600, default 2)."),
                      QStringLiteral("seconds")});
    parser.addOption(
        {SpeedOption,
         QStringLiteral("Speed of sound in m/s (100 to 2000; default the stored one)."),
         QStringLiteral("m/s")});
    AddLiveRateOption(parser);
    AddVirtualPathOption(parser);
}

int RunLocalizeCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    const QString outputText = RequiredOption(context, OutputOption);
    const QString inputText = RequiredOption(context, InputOption);
    const double seconds =
        NumberOption(context, SecondsOption, MinSeconds, MaxSeconds, DefaultSeconds);
    const double speed = NumberOption(context, SpeedOption, MinSpeed, MaxSpeed, 0.0);
    const int output = ResolveDevice(engine, DeviceKind::Playback, outputText);
    const int input = ResolveDevice(engine, DeviceKind::Capture, inputText);
    const uint32_t rate = LiveRate(context);
    ApplyVirtualPathOption(context, input);
    ResultOutput results(context);

    QString failure;
    measurements::Localization localization(engine);
    {
        HeadlessEngine headless(engine, MeasurementClock(engine), rate);
        // The stored speed of sound unless one is given; nothing is written back.
        if (speed > 0.0) {
            engine.measurements.soundSpeed = static_cast<float>(speed);
        } else {
            engine.measurements.soundSpeed = 340.0f;
            LoadSettings(engine);
        }
        headless.OpenPlayback(output);
        headless.OpenRecording(input);
        UsePulseSignal(engine);

        Progress progress(context);
        localization.SetMeasurementLimit(
            static_cast<int>(std::lround(seconds * 1000.0 / RefreshBeatMs)));
        measurements::MeasurementDriver driver;
        driver.Run(localization, headless.ClockMs());
        DriveHooks hooks;
        hooks.failure = [&headless] { return headless.LostDevice(); };
        hooks.progress = [&] {
            progress.Show(QStringLiteral("localize: %1 of %2 s, delay %3 ms, X %4 cm")
                              .arg(localization.Measurements() * RefreshBeatMs / 1000.0, 0, 'f', 1)
                              .arg(seconds, 0, 'f', 1)
                              .arg(PulseSpacingMs - engine.measurements.pulseDelay, 0, 'f', 2)
                              .arg(localization.MicPosition(), 0, 'f', 0));
        };
        failure = headless.Drive(driver, hooks);
    }
    if (!failure.isEmpty()) {
        PrintError(context.command, failure);
        return ExitRunFailed;
    }

    const double delay = PulseSpacingMs - engine.measurements.pulseDelay;
    QByteArray bytes;
    if (context.json) {
        bytes = JsonText(QJsonDocument(QJsonObject{
            {QStringLiteral("pulse_delay_ms"), Rounded(delay, 4)},
            {QStringLiteral("pulse_spacing_ms"), Rounded(engine.measurements.pulseDelay, 5)},
            {QStringLiteral("x_cm"), Rounded(localization.MicPosition(), 2)},
            {QStringLiteral("speed_of_sound_m_s"), Rounded(engine.measurements.soundSpeed, 3)},
            {QStringLiteral("measurements"), localization.Measurements()},
            {QStringLiteral("recording_device"), engine.devices.sourceName[2]},
            {QStringLiteral("playback_device"), engine.devices.outputDeviceName}}));
    } else {
        bytes = QStringLiteral("Pulse delay: %1 ms\nX: %2 cm\n")
                    .arg(FixedText(delay, 2, engine.folders.decimalSeparator),
                         FixedText(localization.MicPosition(), 0, engine.folders.decimalSeparator))
                    .toLocal8Bit();
    }
    return results.Write(bytes) ? ExitSuccess : ExitRunFailed;
}

}  // namespace tonalyx::cli
