// `tonalyx report`: the loopback report on two devices (or on the virtual
// loopback with a chosen path), the test sequence as a WAVE file, or the
// analysis of a recording of it made elsewhere. The figures go into the
// report folder; the summary (or the JSON) goes to stdout.
#include "audio/audio_backend.h"
#include "audio/loop_pair.h"
#include "cli_support.h"
#include "command.h"
#include "device_choice.h"
#include "report/report_repeat.h"
#include "report_plan.h"
#include "report_run.h"
#include "virtual_path_option.h"
#include "report/loopback_report.h"
#include "report/report_writers.h"

#include "core/number_format.h"
#include "core/engine.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {

const QString OutputOption = QStringLiteral("output");
const QString InputOption = QStringLiteral("input");
const QString LevelOption = QStringLiteral("level");
const QString RateOption = QStringLiteral("rate");
const QString FormatOption = QStringLiteral("format");
const QString SignalOption = QStringLiteral("signal");
const QString AnalyseOption = QStringLiteral("analyse");
const QString PathOption = QStringLiteral("path");
const QString WeightingOption = QStringLiteral("weighting");
const QString NoDitherOption = QStringLiteral("no-dither");
const QString ChannelsOption = QStringLiteral("channels");

// --channels: a count N (channels 1 to N), or a list of channels and
// ranges ("1,2,5,6", "1-4", "1-3,7"), each from 1 to 8 and named once.
// Channels 1 and 2 alone are the stereo report (an empty list).
std::vector<int> ChannelsFrom(const CliContext& context) {
    if (!context.parser->isSet(ChannelsOption)) return {};
    const QString text = context.parser->value(ChannelsOption).trimmed();
    auto bad = [&text](const QString& why) {
        return CliError{ExitUsage, QStringLiteral("--channels '%1': %2").arg(text, why)};
    };
    auto number = [&](const QString& item) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok) throw bad(QStringLiteral("'%1' is not a channel number").arg(item.trimmed()));
        if (n < 1 || n > MaxReportChannels)
            throw bad(QStringLiteral("channels run from 1 to %1").arg(MaxReportChannels));
        return n;
    };
    std::vector<int> channels;
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() == 1 && !text.contains(QLatin1Char('-'))) {
        for (int c = 1; c <= number(text); ++c) channels.push_back(c);
    } else {
        for (const QString& item : items) {
            const QStringList range = item.split(QLatin1Char('-'));
            if (range.size() > 2)
                throw bad(QStringLiteral("'%1' is not a range").arg(item.trimmed()));
            const int first = number(range.front());
            const int last = range.size() == 2 ? number(range.back()) : first;
            if (last < first)
                throw bad(QStringLiteral("the range %1-%2 runs backwards").arg(first).arg(last));
            for (int c = first; c <= last; ++c) {
                if (std::find(channels.begin(), channels.end(), c) != channels.end())
                    throw bad(QStringLiteral("channel %1 is named twice").arg(c));
                channels.push_back(c);
            }
        }
    }
    if (channels == std::vector<int>{1, 2}) return {};
    return channels;
}
const QString DefaultFolder = QStringLiteral("loopback-report");

bool IsReportRate(double rate) { return rate == 44100.0 || rate == 48000.0 || rate == 96000.0; }

// Without --rate the report runs at the audio system's own rate where it has
// one the report takes (a JACK server's), else at 44100 Hz.
double DefaultReportRate(Engine& engine) {
    const double fixed = WaveDevices(engine).FixedRate();
    return IsReportRate(fixed) ? fixed : 44100.0;
}

ReportSettings SettingsFrom(const CliContext& context) {
    ReportSettings s;
    s.numbers = NumberFormatOf(*context.engine);
    s.sequence.levelDbfs = NumberOption(context, LevelOption, -60.0, 0.0, -1.0);
    const double rate =
        NumberOption(context, RateOption, 44100.0, 96000.0, DefaultReportRate(*context.engine));
    if (!IsReportRate(rate))
        throw CliError{ExitUsage, QStringLiteral("--rate must be 44100, 48000 or 96000")};
    s.sequence.rate = static_cast<int>(rate);
    if (context.parser->isSet(FormatOption) &&
        !ParseSampleFormat(context.parser->value(FormatOption), &s.format))
        throw CliError{ExitUsage, QStringLiteral("--format must be s16, s24 or f32, not '%1'")
                                      .arg(context.parser->value(FormatOption))};
    if (context.parser->isSet(WeightingOption) &&
        !ParseWeighting(context.parser->value(WeightingOption), &s.weighting))
        throw CliError{ExitUsage, QStringLiteral("--weighting must be a, ccir or none, not '%1'")
                                      .arg(context.parser->value(WeightingOption))};
    s.dither = !context.parser->isSet(NoDitherOption);
    s.channels = ChannelsFrom(context);
    return s;
}

// Holds the results to the limits and the baseline, writes the folder and
// prints the summary or the JSON.
int Finish(const CliContext& context, const ReportPlan& plan, ReportResults results) {
    ApplyReportPlan(plan, &results);
    const QString folder = context.outPath.isEmpty() ? DefaultFolder : context.outPath;
    QString error;
    if (!WriteReportFolder(folder, results, &error)) {
        PrintError(context.command, error);
        return ExitRunFailed;
    }
    Note(context, QStringLiteral("report: written to %1").arg(folder));
    WriteStdout(context.json ? JsonText(QJsonDocument(ReportJson(results)))
                             : ReportSummary(results).toUtf8());
    // A run whose own health says its figures are suspect is a failed run.
    if (!results.ok) {
        PrintError(context.command, results.failure);
        return ExitRunFailed;
    }
    const int status = ReportExitStatus(results);
    if (status == ExitChecksFailed)
        PrintError(context.command, QStringLiteral("the report failed its checks: ") +
                                        results.verdictReasons.value(0));
    return status;
}

}  // namespace

void AddReportDeviceOptions(QCommandLineParser& parser) {
    parser.addOption({OutputOption, QStringLiteral("Playback device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({InputOption, QStringLiteral("Recording device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({PathOption,
                      QStringLiteral("With --virtual-audio: the loopback path, for example "
                                     "gain=-6,delay=300,lowpass=15000,h2=-80,h3=-90,noise=-100,"
                                     "crosstalk=-70,drift=50."),
                      QStringLiteral("settings")});
}

ReportSettings DevicesFrom(const CliContext& context, const ReportSettings& settings) {
    const Engine& engine = *context.engine;
    const int output =
        ResolveDevice(engine, DeviceKind::Playback, RequiredOption(context, OutputOption));
    const int input =
        ResolveDevice(engine, DeviceKind::Capture, RequiredOption(context, InputOption));
    // A pair that can never carry the sequence is refused before it plays.
    const QString loopProblem = LoopPairProblem(WaveDevices(engine), output, input);
    if (!loopProblem.isEmpty()) throw CliError{ExitUsage, loopProblem};
    ApplyVirtualPathOption(context, input);
    ReportSettings run = settings;
    run.outputDevice = output;
    run.inputDevice = input;
    return run;
}

DuplexHooks CommandHooks(const CliContext& context, Progress& progress,
                         std::function<QString()> which) {
    DuplexHooks hooks;
    hooks.wait = [] {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    auto shown = std::make_shared<int>(-1);
    const QString command = context.command;
    hooks.progress = [&progress, which, shown, command](double share) {
        const int percent = static_cast<int>(share * 100.0);
        if (percent == *shown) return;
        *shown = percent;
        progress.Show(QStringLiteral("%1: playing and recording, %2 %%3")
                          .arg(command)
                          .arg(percent)
                          .arg(which()));
    };
    return hooks;
}

void AddReportOptions(QCommandLineParser& parser) {
    AddReportDeviceOptions(parser);
    parser.addOption({LevelOption, QStringLiteral("Level of the test tones, dBFS (default -1)."),
                      QStringLiteral("dbfs")});
    parser.addOption(
        {RateOption,
         QStringLiteral("Sample rate: 44100, 48000 or 96000 (default: the audio system's "
                        "own, a JACK server's; else 44100)."),
         QStringLiteral("hz")});
    parser.addOption({FormatOption, QStringLiteral("Sample format: s16 (default), s24 or f32."),
                      QStringLiteral("format")});
    parser.addOption({WeightingOption,
                      QStringLiteral("Noise weighting: a (IEC 61672, default), ccir (ITU-R "
                                     "BS.468 referred to 2 kHz) or none."),
                      QStringLiteral("weighting")});
    parser.addOption(
        {NoDitherOption, QStringLiteral("Play (or write, or take the recording as made from) the "
                                        "16- and 24-bit sequence without its TPDF dither.")});
    parser.addOption({ChannelsOption,
                      QStringLiteral("Channels to measure: a count (4: channels 1 to 4) or a "
                                     "list (1,2,5,6 or 1-4), up to 8; default the first two "
                                     "as left and right."),
                      QStringLiteral("channels")});
    parser.addOption({SignalOption, QStringLiteral("Write the test sequence to this WAVE file."),
                      QStringLiteral("file")});
    parser.addOption({AnalyseOption,
                      QStringLiteral("Analyse this WAVE recording of the test sequence."),
                      QStringLiteral("file")});
    AddReportPlanOptions(parser);
}

int RunReportCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    // report.csv follows the locale like every other table.
    InitFormatSettings(engine);
    const ReportSettings settings = SettingsFrom(context);
    const bool signal = context.parser->isSet(SignalOption);
    const bool analyse = context.parser->isSet(AnalyseOption);
    if (signal && analyse)
        throw CliError{ExitUsage, QStringLiteral("--signal and --analyse cannot go together")};
    // The limits and the baseline are read before anything plays.
    if (settings.ChosenChannels() && (signal || analyse))
        throw CliError{ExitUsage, QStringLiteral("--channels goes with a run on devices")};
    const ReportPlan plan = ReportPlanFrom(context, settings.ChannelNames());
    if (signal && (plan.limits || plan.baseline || plan.repeat > 1))
        throw CliError{
            ExitUsage,
            QStringLiteral("--limits, --compare and --repeat go with a run or --analyse")};
    if (analyse && plan.repeat > 1)
        throw CliError{ExitUsage, QStringLiteral("--repeat needs a run on devices")};

    if (signal) {
        QString error;
        const QString file = context.parser->value(SignalOption);
        if (!WriteSequenceWave(file, settings, &error)) throw CliError{ExitRunFailed, error};
        Note(context, QStringLiteral("report: test sequence written to %1").arg(file));
        return ExitSuccess;
    }
    if (analyse) {
        QString note;
        const ReportResults results =
            AnalyseSequenceWave(context.parser->value(AnalyseOption), settings, &note);
        if (!note.isEmpty()) Note(context, QStringLiteral("report: %1").arg(note));
        return Finish(context, plan, results);
    }

    ReportSettings run = DevicesFrom(context, settings);
    // Said before the run: where the audio system will convert the sound.
    if (const QString conversion = ServerConversionNote(WaveDevices(engine), run);
        !conversion.isEmpty())
        Note(context, QStringLiteral("report: ") + conversion);
    Progress progress(context);
    int runNumber = 1;
    const DuplexHooks hooks = CommandHooks(context, progress, [&] {
        return plan.repeat > 1 ? QStringLiteral(" (run %1 of %2)").arg(runNumber).arg(plan.repeat)
                               : QString();
    });
    std::vector<ReportResults> runs;
    for (; runNumber <= plan.repeat; ++runNumber) {
        runs.push_back(RunLoopbackReport(WaveDevices(engine), run, hooks));
        if (plan.repeat > 1)
            Note(context,
                 QStringLiteral("report: run %1 of %2 %3")
                     .arg(runNumber)
                     .arg(plan.repeat)
                     .arg(runs.back().ok ? QStringLiteral("done")
                                         : QStringLiteral("failed: ") + runs.back().failure));
    }
    progress.Finish();
    return Finish(context, plan, plan.repeat > 1 ? CombineRepeatedRuns(runs) : runs.front());
}

}  // namespace tonalyx::cli
