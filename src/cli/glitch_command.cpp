// `tonalyx glitch`: plays a steady sine, records it and reports every drop,
// insert, gap, click, level step or lost tone in the recording, with the
// sound around it, until the time is up or Ctrl+C. The results go into the
// folder (glitch.json, glitch.csv, the snippets); the summary to stdout.
#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"
#include "cli_support.h"
#include "command.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "device_choice.h"
#include "live_rate.h"
#include "measurements/glitch/glitch_settings.h"
#include "measurements/glitch_results.h"
#include "measurements/glitch_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

using namespace tonalyx::audio;
using namespace tonalyx::measurements;

namespace tonalyx::cli {

namespace {

const QString OutputOption = QStringLiteral("output");
const QString InputOption = QStringLiteral("input");
const QString MinutesOption = QStringLiteral("minutes");
const QString FrequencyOption = QStringLiteral("frequency");
const QString LevelOption = QStringLiteral("level");
const QString SnippetsOption = QStringLiteral("snippets");
const QString PathOption = QStringLiteral("path");
const QString DefaultFolder = QStringLiteral("glitch-hunt");

// Set by SIGINT and SIGTERM: the run ends and keeps what it found.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RequestStop(int) { stopRequested.store(true); }

// Installs the handlers for the run and puts the old ones back after it.
class StopOnSignals {
  public:
    StopOnSignals() {
        stopRequested.store(false);
        oldInt_ = std::signal(SIGINT, &RequestStop);
        oldTerm_ = std::signal(SIGTERM, &RequestStop);
    }
    ~StopOnSignals() {
        std::signal(SIGINT, oldInt_);
        std::signal(SIGTERM, oldTerm_);
    }

  private:
    void (*oldInt_)(int) = nullptr;
    void (*oldTerm_)(int) = nullptr;
};

QString Clock(double seconds) {
    const auto s = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void AddGlitchOptions(QCommandLineParser& parser) {
    parser.addOption({OutputOption, QStringLiteral("Playback device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({InputOption, QStringLiteral("Recording device: number or name."),
                      QStringLiteral("device")});
    parser.addOption({MinutesOption, QStringLiteral("Run this long (default: until Ctrl+C)."),
                      QStringLiteral("n")});
    parser.addOption({FrequencyOption,
                      QStringLiteral("Frequency of the tone, Hz: 997 (default), 599 or 821 suit "
                                     "every common period size."),
                      QStringLiteral("hz")});
    parser.addOption({LevelOption, QStringLiteral("Level of the tone, dBFS (default -6)."),
                      QStringLiteral("dbfs")});
    parser.addOption({SnippetsOption,
                      QStringLiteral("Snippet files kept (default 200; the oldest are deleted)."),
                      QStringLiteral("n")});
    parser.addOption({PathOption,
                      QStringLiteral("With --virtual-audio: the loopback path, for example "
                                     "noise=-100,glitch=drop@12.5:1,gap@30:10."),
                      QStringLiteral("settings")});
    AddLiveRateOption(parser);
}

int RunGlitchCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    InitFormatSettings(engine);  // glitch.csv follows the locale like every other table
    GlitchRunSettings settings;
    settings.numbers = NumberFormatOf(engine);
    settings.toneHz = NumberOption(context, FrequencyOption, 20.0, 20000.0, 997.0);
    settings.levelDbfs = NumberOption(context, LevelOption, -60.0, 0.0, -6.0);
    settings.seconds = 60.0 * NumberOption(context, MinutesOption, 0.001, 1e6, 0.0);
    settings.snippetKeep =
        static_cast<int>(NumberOption(context, SnippetsOption, 1.0, 100000.0, 200.0));
    std::optional<LoopbackPath> path;
    if (context.parser->isSet(PathOption)) {
        if (!context.virtualAudio)
            throw CliError{ExitUsage, QStringLiteral("--path needs --virtual-audio")};
        QString error;
        path.emplace();
        if (!ParseLoopbackPath(context.parser->value(PathOption), &*path, &error))
            throw CliError{ExitUsage, QStringLiteral("--path: %1").arg(error)};
    }
    settings.outputDevice =
        ResolveDevice(engine, DeviceKind::Playback, RequiredOption(context, OutputOption));
    settings.inputDevice =
        ResolveDevice(engine, DeviceKind::Capture, RequiredOption(context, InputOption));
    settings.rate = static_cast<int>(LiveRate(context));
    if (path) VirtualLoopback().SetPath(settings.inputDevice, *path);
    if (const QString problem = GlitchRunProblem(WaveDevices(engine), settings); !problem.isEmpty())
        throw CliError{ExitUsage, problem};
    const QString folder = context.outPath.isEmpty() ? DefaultFolder : context.outPath;
    // A folder that cannot be made is found before anything plays.
    if (!QDir().mkpath(folder))
        throw CliError{ExitRunFailed, QStringLiteral("cannot create the folder %1").arg(folder)};
    settings.snippetFolder = folder;

    Progress progress(context);
    GlitchRunHooks hooks;
    hooks.wait = [] {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const StopOnSignals stopOnSignals;
    hooks.stop = &stopRequested;
    hooks.progress = [&](const GlitchRunProgress& p) {
        QString text =
            QStringLiteral("glitch: %1, %2 event(s)").arg(Clock(p.seconds)).arg(p.events);
        if (p.worstCleanResidualDbfs > -399.0)
            text += QStringLiteral(", worst residual %1 dBFS")
                        .arg(FixedText(p.worstCleanResidualDbfs, 1, settings.numbers.decimal));
        if (p.serverXruns) text += QStringLiteral(", %1 server xrun(s)").arg(p.serverXruns);
        if (p.waitingForDevice) text += QStringLiteral(", waiting for the device");
        progress.Show(text);
    };
    const GlitchRunResults results = RunGlitchHunt(WaveDevices(engine), settings, hooks);
    progress.Finish();

    QString error;
    if (!WriteGlitchFolder(folder, results, &error)) {
        PrintError(context.command, error);
        return ExitRunFailed;
    }
    Note(context, QStringLiteral("glitch: written to %1").arg(folder));
    WriteStdout(context.json ? JsonText(QJsonDocument(GlitchJson(results)))
                             : GlitchSummary(results).toUtf8());
    if (!results.ok) {
        PrintError(context.command, results.failure);
        return ExitRunFailed;
    }
    return results.events.empty() && results.eventsNotListed == 0 ? ExitSuccess : ExitEventsFound;
}

}  // namespace tonalyx::cli
