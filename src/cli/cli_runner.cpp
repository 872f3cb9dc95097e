// The command-line runner: the application object, the common options, the
// command's own options, the dialog seam and the exit status.
#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "alsa_size_options.h"
#include "cli.h"
#include "cli_support.h"
#include "command.h"
#include "core/console_dialogs.h"
#include "core/engine.h"
#include "core/nearest_name.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {

const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");
const QString VirtualAudioOption = QStringLiteral("virtual-audio");
const QString BackendOption = QStringLiteral("backend");
const QString JsonOption = QStringLiteral("json");
const QString OutOption = QStringLiteral("out");
const QString QuietOption = QStringLiteral("quiet");

void AddCommonOptions(QCommandLineParser& parser, const CliCommand& command) {
    parser.addOption({{QStringLiteral("h"), HelpOption}, QStringLiteral("Show this help.")});
    parser.addOption({VersionOption, QStringLiteral("Show the program's version.")});
    parser.addOption(
        {VirtualAudioOption, QStringLiteral("Use the built-in virtual loopback devices.")});
    parser.addOption({BackendOption,
                      QStringLiteral("Use the devices of audio system <system>: %1.")
                          .arg(AudioSystemKeys().replace(QLatin1Char('|'), QStringLiteral(", "))),
                      QStringLiteral("system")});
    AddAlsaSizeOptions(parser);
    parser.addOption({JsonOption, QStringLiteral("Write the results as JSON.")});
    parser.addOption(
        command.outIsFolder
            ? QCommandLineOption(OutOption,
                                 QStringLiteral("Write the report into the folder <folder>."),
                                 QStringLiteral("folder"))
            : QCommandLineOption(
                  OutOption,
                  QStringLiteral("Write the results to <file> instead of standard output."),
                  QStringLiteral("file")));
    parser.addOption({{QStringLiteral("q"), QuietOption},
                      QStringLiteral("No summary, notes or progress on stderr.")});
}

QString VersionText() { return QStringLiteral("tonalyx %1\n").arg(QLatin1String(TONALYX_VERSION)); }

// The command's help: its usage line, description and options.
QString CommandHelpText(const CliCommand& command, const QCommandLineParser& parser) {
    QString options = parser.helpText();
    const qsizetype start = options.indexOf(QStringLiteral("Options:"));
    options = start >= 0 ? options.mid(start) : QString();
    return QStringLiteral("Usage: tonalyx %1 %2\n\n%3\n\n%4")
        .arg(QLatin1String(command.name), QLatin1String(command.synopsis),
             QLatin1String(command.description), options);
}

void PrintOut(const QString& text) {
    std::fputs(qPrintable(text), stdout);
    std::fflush(stdout);
}

}  // namespace

bool IsCommandLineRun(const QStringList& arguments) {
    if (arguments.isEmpty()) return false;
    const QString& first = arguments.front();
    return !first.startsWith(QLatin1Char('-')) || first == QStringLiteral("--help") ||
           first == QStringLiteral("-h") || first == QStringLiteral("--version");
}

QString GeneralHelpText() {
    QString text;
    QTextStream out(&text);
    out << "Usage: tonalyx [WINDOW OPTIONS]\n"
           "       tonalyx COMMAND [OPTIONS]\n"
           "\n"
           "Without a command the window opens; its options:\n"
        << WindowOptionsText
        << "\n"
           "With a command it runs without a window, prints its results and exits\n"
           "(status 0 done, 1 the run failed, 2 bad usage):\n";
    for (const CliCommand& command : CliCommands())
        out << "  " << QString::fromLatin1(command.name).leftJustified(9) << "  " << command.summary
            << '\n';
    out << "\n"
           "Options of every command: --backend SYSTEM, --virtual-audio, --json,\n"
           "--out FILE (the report: a folder), --quiet, --help, --version, and for\n"
           "ALSA --period-ms MS and --buffer-ms MS. Run 'tonalyx COMMAND --help'\n"
           "for a command's options.\n";
    out.flush();
    return text;
}

namespace {

// The long names of the parser's options. The parser lists its options only
// in its help text, which names each as "--name".
QStringList LongOptionNames(const QCommandLineParser& parser) {
    QStringList names;
    const QRegularExpression option(QStringLiteral("--([a-z][a-z0-9-]+)"));
    for (const QRegularExpressionMatch& match : option.globalMatch(parser.helpText()))
        if (!names.contains(match.captured(1))) names << match.captured(1);
    return names;
}

// The report (alone or in a matrix) draws its plots with text, which needs Qt's GUI side; it runs
// on the offscreen platform, so no command needs a display.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    if (argc > 1 && (qstrcmp(argv[1], "report") == 0 || qstrcmp(argv[1], "matrix") == 0)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    // A reader of a pipe that goes away is a write error to report (exit 1),
    // not a signal that ends the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Tonalyx"));
    QCoreApplication::setApplicationVersion(QLatin1String(TONALYX_VERSION));
    // The command's engine: the working state its measurement runs on, on
    // the heap (its rows make it large).
    const auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;

    QStringList arguments = QCoreApplication::arguments();
    const QString first = arguments.value(1);
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help")) {
        PrintOut(GeneralHelpText());
        return ExitSuccess;
    }
    if (first == QStringLiteral("--version")) {
        PrintOut(VersionText());
        return ExitSuccess;
    }
    const CliCommand* command = FindCliCommand(first);
    if (!command) {
        QStringList names;
        for (const CliCommand& known : CliCommands()) names << QLatin1String(known.name);
        const QString hint = DidYouMean(first, names);
        PrintError(QString(),
                   QStringLiteral("unknown command '%1'%2")
                       .arg(first, hint.isEmpty() ? QStringLiteral("; 'tonalyx --help' lists the "
                                                                   "commands")
                                                  : hint));
        return ExitUsage;
    }

    const QString name = QLatin1String(command->name);
    QCommandLineParser parser;
    AddCommonOptions(parser, *command);
    command->addOptions(parser);
    arguments.removeAt(1);  // the parser sees the program's name, then the options
    if (!parser.parse(arguments)) {
        QString message = parser.errorText();
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString hint = DidYouMean(parser.unknownOptionNames().front(),
                                            LongOptionNames(parser), QStringLiteral("--"));
            if (!hint.isEmpty()) {
                if (message.endsWith(QLatin1Char('.'))) message.chop(1);
                message += hint;
            }
        }
        PrintError(name, message);
        return ExitUsage;
    }
    if (parser.isSet(HelpOption)) {
        PrintOut(CommandHelpText(*command, parser));
        return ExitSuccess;
    }
    if (parser.isSet(VersionOption)) {
        PrintOut(VersionText());
        return ExitSuccess;
    }

    CliContext context;
    context.command = name;
    context.parser = &parser;
    context.positional = parser.positionalArguments();
    context.json = parser.isSet(JsonOption);
    context.quiet = parser.isSet(QuietOption);
    context.virtualAudio = parser.isSet(VirtualAudioOption);
    context.outPath = parser.value(OutOption);
    context.engine = &engine;
    if (parser.isSet(OutOption) && context.outPath.isEmpty()) {
        PrintError(name, QStringLiteral("--out needs a file name"));
        return ExitUsage;
    }

    ConsoleDialogs dialogs(QStringLiteral("tonalyx ") + name, true);
    engine.SetDialogs(&dialogs);
    if (context.virtualAudio) UseVirtualAudio(engine, true, VirtualClock::RealTime);
    if (parser.isSet(BackendOption)) {
        const QString key = parser.value(BackendOption);
        const AudioSystem* system = FindAudioSystem(key);
        if (!system) {
            PrintError(name, QStringLiteral("unknown audio system '%1'; choose one of %2")
                                 .arg(key, AudioSystemKeys()));
            return ExitUsage;
        }
        if (context.virtualAudio && QLatin1String(system->key) != QLatin1String("virtual")) {
            PrintError(
                name,
                QStringLiteral("--virtual-audio and --backend %1 contradict each other").arg(key));
            return ExitUsage;
        }
        if (const QString why = system->absentReason(); !why.isEmpty()) {
            PrintError(
                name,
                QStringLiteral("%1 is not available: %2").arg(QLatin1String(system->label), why));
            return ExitRunFailed;
        }
        UseAudioSystem(engine, system);
        context.virtualAudio = QLatin1String(system->key) == QLatin1String("virtual");
    }
    int status = ExitSuccess;
    try {
        ApplyAlsaSizeOptions(context);
        status = command->run(context);
    } catch (const CliError& error) {
        PrintError(name, error.message);
        status = error.status;
    }
    UseAudioSystem(engine, nullptr);
    dialogs.Flush();
    engine.SetDialogs(nullptr);
    return status;
}

}  // namespace tonalyx::cli
