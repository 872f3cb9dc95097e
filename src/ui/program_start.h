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
    // --open-devices PLAYBACK INPUT1 INPUT2: device names to open at start.
    QStringList openDevices;
    double quitAfterSeconds = -1.0;  // --quit-after SECONDS; below 0: never
    bool blockCounts = false;        // --block-counts
    bool showHelp = false;           // --help
    QString error;                   // what was wrong with the command line
};

inline constexpr char kUsageText[] =
    "Usage: tonalyx [--virtual-audio] [--screenshot FILE [SECONDS]]\n"
    "               [--open-devices PLAYBACK INPUT1 INPUT2] [--quit-after SECONDS]\n"
    "               [--block-counts]\n"
    "  --virtual-audio            use the built-in loopback devices\n"
    "  --screenshot FILE [SEC]    run SEC seconds (default 2), save the main\n"
    "                             window's picture to FILE and exit\n"
    "  --open-devices P I1 I2     at start, open the playback device named P\n"
    "                             (the generator plays on it), input 1 on the\n"
    "                             recording device named I1 and input 2 on I2;\n"
    "                             an empty name leaves that device closed\n"
    "  --quit-after SEC           close the main window after SEC seconds\n"
    "  --block-counts             at exit, print per input the capture blocks\n"
    "                             handed to the analysis and how long it was open\n";

// Reads the arguments after the program name.
ProgramOptions ParseProgramOptions(const QStringList& arguments);

class TFMain;
// Ends the message loop once `main` has handled its close, including any
// message its close handler showed.
void QuitWhenClosed(TFMain* main);

// Runs the whole program; returns the process's exit code.
int RunProgram(int argc, char** argv);
