// Program entry: a command runs headless under a QCoreApplication; without
// one the window opens. The choice is made before any Qt application object
// exists, so a command needs no display.
#include "cli/cli.h"
#include "core/terminal_text.h"
#include "ui/program_start.h"

#include <cstdio>

using namespace tonalyx;
using namespace tonalyx::cli;
using namespace tonalyx::ui;

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (IsCommandLineRun(arguments)) return RunCommandLine(argc, argv);

    // The window's own options are checked here too, so that help and a
    // mistake are answered without opening a display.
    const ProgramOptions options = ParseProgramOptions(arguments);
    if (options.showHelp) {
        std::fputs(qPrintable(GeneralHelpText()), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        // A hint at the nearest option ends in a question; else the help is named.
        const char* pointer =
            options.error.endsWith(QLatin1Char('?')) ? "" : "; 'tonalyx --help' lists the options";
        std::fprintf(stderr, "tonalyx: %s%s\n", qPrintable(EscapeControlCharacters(options.error)),
                     pointer);
        return 2;
    }
    return RunProgram(argc, argv);
}
