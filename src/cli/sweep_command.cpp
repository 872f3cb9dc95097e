// `tonalyx sweep`: the sine sweep of the sweep test on the chosen devices.
// The measurement is the sweep window's, fed by the same driver: Start, then
// one point every status beat (500 ms) until the step after the last point
// ends it; the table is the one the window saves.
#include "audio/audio_backend.h"
#include "cli_support.h"
#include "command.h"
#include "core/engine.h"
#include "device_choice.h"
#include "files/result_tables.h"
#include "headless_engine.h"
#include "live_rate.h"
#include "virtual_path_option.h"
#include "measurements/sine_sweep.h"
#include "measurements/test_signal.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace tonalyx::files;
using namespace tonalyx::measurements;

namespace tonalyx::cli {

namespace {

const QString OutputOption = QStringLiteral("output");
const QString InputOption = QStringLiteral("input");
const QString StartOption = QStringLiteral("start");
const QString StopOption = QStringLiteral("stop");
const QString PerOctaveOption = QStringLiteral("points-per-octave");
const QString LevelOption = QStringLiteral("level");

// A number option in C notation, or `fallback` when it is not given.
double SweepNumberOption(const CliContext& context, const QString& name, double fallback,
                         double low, double high) {
    if (!context.parser->isSet(name)) return fallback;
    bool ok = false;
    const double value = context.parser->value(name).toDouble(&ok);
    if (!ok || value < low || value > high)
        throw CliError{
            ExitUsage,
            QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(low).arg(high)};
    return value;
}

// The sweep plan of the options; the window's plan when none is given (10 Hz
// to 20 kHz in steps of 10 to 200 Hz, full scale).
SweepPlan PlanOfOptions(const CliContext& context) {
    SweepPlan plan;
    plan.startHz = static_cast<float>(
        SweepNumberOption(context, StartOption, plan.startHz, SweepLowestHz, SweepHighestHz));
    plan.stopHz = static_cast<float>(
        SweepNumberOption(context, StopOption, plan.stopHz, SweepLowestHz, SweepHighestHz));
    if (plan.stopHz <= plan.startHz)
        throw CliError{ExitUsage, QStringLiteral("--stop must lie above --start")};
    const double perOctave =
        SweepNumberOption(context, PerOctaveOption, 0.0, 0.0, SweepMostPointsPerOctave);
    if (perOctave != std::trunc(perOctave))
        throw CliError{ExitUsage, QStringLiteral("--points-per-octave must be a whole number")};
    plan.pointsPerOctave = static_cast<int>(perOctave);
    plan.levelDb = static_cast<float>(SweepNumberOption(context, LevelOption, 0.0, -100.0, 0.0));
    return plan;
}

constexpr float SummaryLowHz = 20.0f;
constexpr float SummaryHighHz = 20000.0f;

// The response from 20 Hz to 20 kHz: lowest and highest level in dB and
// where they lie.
struct SweepSummary {
    int points = 0;
    double minDb = 0.0, maxDb = 0.0;
    double minHz = 0.0, maxHz = 0.0;
};

SweepSummary Summarise(const Engine& engine) {
    SweepSummary summary;
    for (int32_t i = 1; i < engine.measurements.sweepCount && i < SweepTableSize; ++i) {
        const float hz = engine.measurements.sweepFreqLeft[i];
        if (hz < SummaryLowHz || hz > SummaryHighHz) continue;
        const double db = ExportDb(engine.measurements.sweepLevelLeft[i]);
        if (summary.points == 0 || db < summary.minDb) {
            summary.minDb = db;
            summary.minHz = hz;
        }
        if (summary.points == 0 || db > summary.maxDb) {
            summary.maxDb = db;
            summary.maxHz = hz;
        }
        ++summary.points;
    }
    return summary;
}

// Two decimals, and no "-0.00" for a value that rounds to zero.
QString DbText(double db) { return QString::number(Rounded(db, 2) + 0.0, 'f', 2); }

QString SummaryText(const SweepSummary& summary) {
    if (summary.points == 0) return QStringLiteral("sweep: no points from 20 Hz to 20000 Hz");
    return QStringLiteral(
               "sweep: 20 Hz to 20000 Hz: min %1 dB at %2 Hz, max %3 dB at %4 Hz, +/-%5 dB")
        .arg(DbText(summary.minDb), QString::number(summary.minHz, 'f', 0), DbText(summary.maxDb),
             QString::number(summary.maxHz, 'f', 0), DbText((summary.maxDb - summary.minDb) / 2.0));
}

QByteArray SweepJson(const Engine& engine, const SweepSummary& summary, const QString& playback) {
    QJsonArray points;
    for (int32_t i = 1; i < engine.measurements.sweepCount && i < SweepTableSize; ++i)
        points.append(QJsonObject{
            {QStringLiteral("frequency_hz"), engine.measurements.sweepFreqLeft[i]},
            {QStringLiteral("level_left"), Rounded(engine.measurements.sweepLevelLeft[i], 2)},
            {QStringLiteral("level_right"), Rounded(engine.measurements.sweepLevelRight[i], 2)},
            {QStringLiteral("level_left_db"),
             Rounded(ExportDb(engine.measurements.sweepLevelLeft[i]), 3)},
            {QStringLiteral("level_right_db"),
             Rounded(ExportDb(engine.measurements.sweepLevelRight[i]), 3)}});
    QJsonObject object{
        {QStringLiteral("playback_device"), playback},
        {QStringLiteral("recording_device"), engine.devices.sourceName[2]},
        {QStringLiteral("sample_rate"), static_cast<double>(engine.format.sampleRate)},
        {QStringLiteral("points"), points}};
    if (summary.points > 0)
        object.insert(QStringLiteral("summary"),
                      QJsonObject{{QStringLiteral("min_db"), Rounded(summary.minDb, 3)},
                                  {QStringLiteral("min_hz"), summary.minHz},
                                  {QStringLiteral("max_db"), Rounded(summary.maxDb, 3)},
                                  {QStringLiteral("max_hz"), summary.maxHz},
                                  {QStringLiteral("plus_minus_db"),
                                   Rounded((summary.maxDb - summary.minDb) / 2.0, 3)}});
    return JsonText(QJsonDocument(object));
}

}  // namespace

void AddSweepOptions(QCommandLineParser& parser) {
    parser.addOption({OutputOption, QStringLiteral("Playback device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({InputOption, QStringLiteral("Recording device: number or name."),
                      QStringLiteral("device")});
    parser.addOption(
        {StartOption, QStringLiteral("First frequency, Hz (default 10)."), QStringLiteral("hz")});
    parser.addOption(
        {StopOption, QStringLiteral("Last frequency, Hz (default 20000)."), QStringLiteral("hz")});
    parser.addOption({PerOctaveOption,
                      QStringLiteral("Points per octave (default 0: steps of 10, 50, 100 and "
                                     "200 Hz)."),
                      QStringLiteral("n")});
    parser.addOption({LevelOption, QStringLiteral("Level of the sine, dBFS (default 0)."),
                      QStringLiteral("dbfs")});
    AddLiveRateOption(parser);
    AddVirtualPathOption(parser);
}

int RunSweepCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    const QString outputText = RequiredOption(context, OutputOption);
    const QString inputText = RequiredOption(context, InputOption);
    const int output = ResolveDevice(engine, DeviceKind::Playback, outputText);
    const int input = ResolveDevice(engine, DeviceKind::Capture, inputText);
    ApplyVirtualPathOption(context, input);
    measurements::SineSweep sweep(engine);
    const SweepPlan plan = sweep.SetPlan(PlanOfOptions(context));
    const uint32_t rate = LiveRate(context);
    ResultOutput results(context);

    QString failure;
    {
        HeadlessEngine headless(engine, MeasurementClock(engine), rate);
        headless.OpenPlayback(output);
        headless.OpenRecording(input);
        UseSineSignal(engine);

        Progress progress(context);
        measurements::MeasurementDriver driver;
        driver.Run(sweep, headless.ClockMs());
        // At each status beat the sweep ends when a device went away, else
        // stores a point.
        DriveHooks hooks;
        hooks.failure = [&headless] { return headless.LostDevice(); };
        hooks.progress = [&] {
            progress.Show(QStringLiteral("sweep: %1 of %2 points, %3 Hz")
                              .arg(engine.measurements.sweepCount)
                              .arg(SweepPlanPoints(plan))
                              .arg(engine.measurements.sweepFreqLeft[std::max(
                                       engine.measurements.sweepCount - 1, 0)],
                                   0, 'f', 0));
        };
        failure = headless.Drive(driver, hooks);
    }
    if (!failure.isEmpty()) {
        PrintError(context.command, failure);
        return ExitRunFailed;
    }

    const SweepSummary summary = Summarise(engine);
    Note(context, SummaryText(summary));
    const QString playback = context.json ? engine.devices.outputDeviceName : QString();
    return results.Write(context.json ? SweepJson(engine, summary, playback)
                                      : TableBytes(SweepCsvLines(engine)))
               ? ExitSuccess
               : ExitRunFailed;
}

}  // namespace tonalyx::cli
