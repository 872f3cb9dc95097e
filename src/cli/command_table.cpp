// The table of commands: a new command is declared here and listed below.
#include "command.h"

#include <QCommandLineParser>

void AddDevicesOptions(QCommandLineParser& parser);
int RunDevicesCommand(const CliContext& context);

const std::vector<CliCommand>& CliCommands() {
    static const std::vector<CliCommand> commands = {
        {"devices", "list the playback and recording devices", "[--json]",
         "Lists every playback and recording device: its number, its name, whether it\n"
         "takes 44100 Hz 16-bit stereo and whether it is the system's default.",
         &AddDevicesOptions, &RunDevicesCommand},
    };
    return commands;
}

const CliCommand* FindCliCommand(const QString& name) {
    for (const CliCommand& command : CliCommands())
        if (name == QLatin1String(command.name)) return &command;
    return nullptr;
}
