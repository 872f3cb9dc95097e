// What a headless command is made of, and the context it runs in. Every
// command is one entry of the table in command_table.cpp; the runner parses
// the common options and the command's own, then calls the command's run.
#pragma once

#include "core/engine.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <vector>

namespace tonalyx::cli {

// Exit statuses of every command.
inline constexpr int ExitSuccess = 0;
// A file that cannot be read or written is a failed run, not bad usage.
inline constexpr int ExitRunFailed = 1;    // the run failed: a device, a file, a write
inline constexpr int ExitUsage = 2;        // bad command, option, device or value
inline constexpr int ExitEventsFound = 3;  // glitch: the run found events

// Raised by the commands' helpers before anything has been written; the
// runner prints the message as one line and exits with the status.
struct CliError {
    int status;
    QString message;
};

// The common options and what the command line said.
struct CliContext {
    QString command;  // the command's name, for messages
    const QCommandLineParser* parser = nullptr;
    QStringList positional;     // the arguments after the options
    bool json = false;          // --json
    bool quiet = false;         // --quiet
    bool virtualAudio = false;  // --virtual-audio
    QString outPath;            // --out FILE (or FOLDER), empty for standard output
    // The run's engine, which the runner made: the working state the
    // command's measurements run on.
    Engine* engine = nullptr;
};

struct CliCommand {
    const char* name;
    const char* summary;      // one line in the overall help
    const char* synopsis;     // arguments after the name, for the usage line
    const char* description;  // a few lines in the command's own help
    bool outIsFolder;         // --out names a folder of results, not one file
    // Adds the command's own options and positional arguments.
    void (*addOptions)(QCommandLineParser& parser);
    // Runs the command; returns the exit status. May throw CliError.
    int (*run)(const CliContext& context);
};

// Every command, in the order the help lists them.
const std::vector<CliCommand>& CliCommands();
// The command of this name, or nullptr.
const CliCommand* FindCliCommand(const QString& name);

}  // namespace tonalyx::cli
