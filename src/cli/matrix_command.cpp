// `tonalyx matrix`: the loopback report for every combination of sample
// rate, format and level the devices take, each into its own folder, the
// combinations they refuse named with the refusal, and one summary page and
// JSON over all of them.
#include "audio/audio_backend.h"
#include "cli_support.h"
#include "command.h"
#include "report/report_matrix.h"
#include "report_plan.h"
#include "report_run.h"

#include "core/number_format.h"
#include "core/engine.h"

#include <QDir>
#include <QJsonDocument>
#include <QLocale>

using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {

const QString RatesOption = QStringLiteral("rates");
const QString FormatsOption = QStringLiteral("formats");
const QString LevelsOption = QStringLiteral("levels");
const QString DefaultFolder = QStringLiteral("loopback-matrix");

// The comma-separated values of an option, each read by `read`, repeats
// dropped; `fallback` when the option is not given.
template <typename T, typename Read>
std::vector<T> ListOption(const CliContext& context, const QString& name, const QString& fallback,
                          Read read) {
    const QString text = context.parser->isSet(name) ? context.parser->value(name) : fallback;
    std::vector<T> values;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const std::optional<T> value = read(item.trimmed());
        if (!value)
            throw CliError{ExitUsage, QStringLiteral("--%1: '%2' is not one of the values it "
                                                     "takes")
                                          .arg(name, item.trimmed())};
        if (std::find(values.begin(), values.end(), *value) == values.end())
            values.push_back(*value);
    }
    return values;
}

std::optional<int> ReadRate(const QString& text) {
    bool ok = false;
    const int rate = text.toInt(&ok);
    if (ok && (rate == 44100 || rate == 48000 || rate == 96000)) return rate;
    return std::nullopt;
}

std::optional<SampleFormat> ReadFormat(const QString& text) {
    SampleFormat format;
    if (ParseSampleFormat(text, &format)) return format;
    return std::nullopt;
}

std::optional<double> ReadLevel(const QString& text) {
    bool ok = false;
    const double level = QLocale::c().toDouble(text, &ok);
    if (ok && level >= -60.0 && level <= 0.0) return level;
    return std::nullopt;
}

QString CellFolder(int rate, SampleFormat format, double level, bool severalLevels) {
    QString name = QStringLiteral("%1-%2").arg(rate).arg(SampleFormatName(format));
    if (severalLevels) name += QStringLiteral("_%1dBFS").arg(QString::number(level, 'f', 1));
    return name;
}

}  // namespace

void AddMatrixOptions(QCommandLineParser& parser) {
    AddReportDeviceOptions(parser);
    parser.addOption({RatesOption,
                      QStringLiteral("Sample rates, comma-separated: 44100, 48000, 96000 "
                                     "(default 44100)."),
                      QStringLiteral("list")});
    parser.addOption({FormatsOption,
                      QStringLiteral("Sample formats, comma-separated: s16, s24, f32 (default "
                                     "s16)."),
                      QStringLiteral("list")});
    parser.addOption({LevelsOption,
                      QStringLiteral("Levels of the test tones, dBFS, comma-separated (default "
                                     "-1)."),
                      QStringLiteral("list")});
    AddLimitsOption(parser);
}

int RunMatrixCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    InitFormatSettings(engine);
    const auto rates = ListOption<int>(context, RatesOption, QStringLiteral("44100"), ReadRate);
    const auto formats =
        ListOption<SampleFormat>(context, FormatsOption, QStringLiteral("s16"), ReadFormat);
    const auto levels = ListOption<double>(context, LevelsOption, QStringLiteral("-1"), ReadLevel);
    ReportPlan plan;
    plan.limits = LimitsFrom(context);
    const ReportSettings devices = DevicesFrom(context, ReportSettings{});
    const QString folder = context.outPath.isEmpty() ? DefaultFolder : context.outPath;
    const QString limitsFile = plan.limits ? plan.limits->file : QString();

    std::vector<MatrixCell> cells;
    const int total = static_cast<int>(rates.size() * formats.size() * levels.size());
    int number = 0;
    Progress progress(context);
    const DuplexHooks hooks = CommandHooks(context, progress, [&] {
        return QStringLiteral(" (combination %1 of %2)").arg(number).arg(total);
    });
    for (const int rate : rates)
        for (const SampleFormat format : formats)
            for (const double level : levels) {
                ++number;
                ReportSettings settings = devices;
                settings.numbers = NumberFormatOf(engine);
                settings.sequence.rate = rate;
                settings.sequence.levelDbfs = level;
                settings.format = format;
                QString refusal;
                const int probe = ProbeDuplexFormat(
                    WaveDevices(engine), {settings.outputDevice, settings.inputDevice, format},
                    rate, &refusal);
                if (probe == WaveErrorBadFormat) {
                    MatrixCell cell;
                    cell.rate = rate;
                    cell.format = format;
                    cell.levelDbfs = level;
                    cell.refused = true;
                    cell.refusal = refusal;
                    cells.push_back(cell);
                    progress.Finish();
                    Note(context, QStringLiteral("matrix: %1 Hz %2 refused: %3")
                                      .arg(rate)
                                      .arg(SampleFormatName(format), refusal));
                    continue;
                }
                ReportResults results = RunLoopbackReport(WaveDevices(engine), settings, hooks);
                progress.Finish();
                ApplyReportPlan(plan, &results);
                const QString cellFolder = CellFolder(rate, format, level, levels.size() > 1);
                QString error;
                if (!WriteReportFolder(QDir(folder).filePath(cellFolder), results, &error))
                    throw CliError{ExitRunFailed, error};
                cells.push_back(MatrixCellOf(results, cellFolder));
                Note(context,
                     QStringLiteral("matrix: %1 Hz %2 %3 dBFS: %4")
                         .arg(rate)
                         .arg(SampleFormatName(format),
                              FixedText(level, 1, engine.folders.decimalSeparator),
                              results.measured ? VerdictName(results.verdict)
                                               : QStringLiteral("failed: ") + results.failure));
            }
    QString error;
    if (!WriteMatrixSummary(folder, cells, limitsFile, &error))
        throw CliError{ExitRunFailed, error};
    Note(context, QStringLiteral("matrix: written to %1").arg(folder));
    WriteStdout(context.json ? JsonText(QJsonDocument(MatrixJson(cells, limitsFile)))
                             : MatrixSummary(cells).toUtf8());
    bool anyRan = false, anyFailed = false, anyChecksFailed = false;
    for (const MatrixCell& cell : cells) {
        if (cell.refused) continue;
        anyRan = true;
        if (!cell.ok) anyFailed = true;
        if (cell.limitsFailed > 0) anyChecksFailed = true;
    }
    if (!anyRan) {
        PrintError(context.command, QStringLiteral("the devices took none of the combinations"));
        return ExitRunFailed;
    }
    if (anyFailed) {
        PrintError(context.command, QStringLiteral("a combination's run failed (see %1)")
                                        .arg(QDir(folder).filePath(QStringLiteral("matrix.html"))));
        return ExitRunFailed;
    }
    return anyChecksFailed ? ExitChecksFailed : ExitSuccess;
}

}  // namespace tonalyx::cli
