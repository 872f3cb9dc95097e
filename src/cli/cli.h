// The headless command line: `tonalyx COMMAND [OPTIONS]` runs one command
// under a QCoreApplication (no display, no window), prints its results and
// exits with 0 (done), 1 (the run failed) or 2 (bad usage).
#pragma once

#include <QString>
#include <QStringList>

namespace tonalyx::cli {

// True when the arguments after the program name ask for the command line
// rather than the window: a first argument that is not an option (a command
// name, known or not), or --help, -h or --version first. Needs no Qt
// application object.
bool IsCommandLineRun(const QStringList& arguments);

// Runs the command line; returns the process's exit status.
int RunCommandLine(int argc, char** argv);

// The options of the window (read by ParseProgramOptions), as the overall
// help lists them.
inline constexpr char WindowOptionsText[] =
    "  --virtual-audio            use the built-in loopback devices\n"
    "  --backend SYSTEM           use the devices of SYSTEM: pulse, jack, alsa,\n"
    "                             virtual\n"
    "  --rate HZ                  run the devices at 44100, 48000, 88200 or\n"
    "                             96000 Hz (default: a JACK server's rate, else\n"
    "                             the rate kept from the last run, else 44100)\n"
    "  --screenshot FILE [SEC]    run SEC seconds (default 2), save the main\n"
    "                             window's picture to FILE and exit\n"
    "  --open-devices P I1 I2     at start, open the playback device named P\n"
    "                             (the generator plays on it), input 1 on the\n"
    "                             recording device named I1 and input 2 on I2;\n"
    "                             an empty name leaves that device closed\n"
    "  --quit-after SEC           close the main window after SEC seconds\n"
    "  --block-counts             at exit, print per input the capture blocks\n"
    "                             handed to the analysis and how long it was open\n"
    "  --help                     show this help\n"
    "Runs with --screenshot or --quit-after end by themselves: their messages\n"
    "go to stderr instead of message boxes.\n";

// The program's overall help: the window's options and every command.
QString GeneralHelpText();

}  // namespace tonalyx::cli
