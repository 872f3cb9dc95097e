// The program: options, the windows created in their order, the message loop
// and the end. UI thread (the process's main thread).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ProgramOptions {
    bool virtualAudio = false;  // --virtual-audio
    QString screenshotFile;     // --screenshot FILE [SECONDS]
    double screenshotSeconds = 2.0;
    bool showHelp = false;  // --help
    QString error;          // what was wrong with the command line
};

inline constexpr char kUsageText[] =
    "Usage: tonalyx [--virtual-audio] [--screenshot FILE [SECONDS]]\n"
    "  --virtual-audio            use the built-in loopback devices\n"
    "  --screenshot FILE [SEC]    run SEC seconds (default 2), save the main\n"
    "                             window's picture to FILE and exit\n";

// Reads the arguments after the program name.
ProgramOptions ParseProgramOptions(const QStringList& arguments);

class TFMain;
// Ends the message loop once `main` has handled its close, including any
// message its close handler showed.
void QuitWhenClosed(TFMain* main);

// Runs the whole program; returns the process's exit code.
int RunProgram(int argc, char** argv);
