// `tonalyx average`: the spectrum averaging test for a number of seconds on
// the chosen recording device (input 2), with the generator as source 1: the
// averaging window's measurement, fed by the same driver, ending itself at
// the refresh beat where the time is up; the table is the one the window
// saves.
#include "cli_support.h"
#include "command.h"
#include "core/engine.h"
#include "device_choice.h"
#include "files/result_tables.h"
#include "headless_engine.h"
#include "live_rate.h"
#include "virtual_path_option.h"
#include "measurements/spectrum_average.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <mutex>

using namespace tonalyx::files;

namespace tonalyx::cli {

namespace {

const QString InputOption = QStringLiteral("input");
const QString SecondsOption = QStringLiteral("seconds");

constexpr double MinSeconds = 0.1;
constexpr double MaxSeconds = 86400.0;

QByteArray AverageJson(Engine& engine, uint32_t blocks, double seconds) {
    QJsonArray bins;
    {
        std::lock_guard lock(engine.lock);
        // The bins the table holds: those below 20 kHz (0 ... 1857 at 44100 Hz).
        const int tableBins = engine.format.maxBin;
        for (int k = 0; k < tableBins; ++k)
            bins.append(QJsonObject{
                {QStringLiteral("frequency_hz"), Rounded(k * engine.format.binWidth, 4)},
                {QStringLiteral("generator_left_db"),
                 Rounded(ExportDb(engine.spectra.average[1][1][k]), 3)},
                {QStringLiteral("generator_right_db"),
                 Rounded(ExportDb(engine.spectra.average[1][2][k]), 3)},
                {QStringLiteral("device_left_db"),
                 Rounded(ExportDb(engine.spectra.average[2][1][k]), 3)},
                {QStringLiteral("device_right_db"),
                 Rounded(ExportDb(engine.spectra.average[2][2][k]), 3)}});
    }
    return JsonText(QJsonDocument(
        QJsonObject{{QStringLiteral("recording_device"), engine.devices.sourceName[2]},
                    {QStringLiteral("sample_rate"), static_cast<double>(engine.format.sampleRate)},
                    {QStringLiteral("seconds"), seconds},
                    {QStringLiteral("blocks"), static_cast<int>(blocks)},
                    {QStringLiteral("bins"), bins}}));
}

}  // namespace

void AddAverageOptions(QCommandLineParser& parser) {
    parser.addOption({InputOption, QStringLiteral("Recording device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({SecondsOption, QStringLiteral("How long to average (0.1 to 86400)."),
                      QStringLiteral("seconds")});
    AddLiveRateOption(parser);
    AddVirtualPathOption(parser);
}

int RunAverageCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    const QString inputText = RequiredOption(context, InputOption);
    RequiredOption(context, SecondsOption);
    const double seconds = NumberOption(context, SecondsOption, MinSeconds, MaxSeconds, 0.0);
    const int input = ResolveDevice(engine, DeviceKind::Capture, inputText);
    const uint32_t rate = LiveRate(context);
    ApplyVirtualPathOption(context, input);
    ResultOutput results(context);

    QString failure;
    uint32_t blocks = 0;
    {
        HeadlessEngine headless(engine, MeasurementClock(engine), rate);
        headless.OpenRecording(input);

        Progress progress(context);
        measurements::SpectrumAveraging averaging(engine);
        averaging.SetLength(std::llround(seconds * 1000.0));
        measurements::MeasurementDriver driver;
        const int64_t startMs = headless.ClockMs();
        driver.Run(averaging, startMs);
        DriveHooks hooks;
        hooks.failure = [&headless] { return headless.LostDevice(); };
        hooks.progress = [&] {
            progress.Show(QStringLiteral("average: %1 of %2 s, %3 blocks")
                              .arg((headless.ClockMs() - startMs) / 1000)
                              .arg(seconds, 0, 'f', 1)
                              .arg(averaging.Count()));
        };
        failure = headless.Drive(driver, hooks);
        blocks = averaging.Count();
    }
    if (!failure.isEmpty()) {
        PrintError(context.command, failure);
        return ExitRunFailed;
    }
    Note(context, QStringLiteral("average: %1 blocks in %2 s").arg(blocks).arg(seconds, 0, 'f', 1));
    return results.Write(context.json ? AverageJson(engine, blocks, seconds)
                                      : TableBytes(AverageCsvLines(engine)))
               ? ExitSuccess
               : ExitRunFailed;
}

}  // namespace tonalyx::cli
