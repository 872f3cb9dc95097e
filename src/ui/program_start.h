// The program: options, the windows created in their order, the message loop
// and the end. UI thread (the process's main thread).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tonalyx::ui {

struct ProgramOptions {
    bool virtualAudio = false;  // --virtual-audio
    QString backend;            // --backend: an audio system's key, or empty
    uint32_t rate = 0;          // --rate: a supported rate, or 0
    QString screenshotFile;     // --screenshot FILE [SECONDS]
    double screenshotSeconds = 2.0;
    // --open-devices PLAYBACK INPUT1 INPUT2: device names to open at start.
    QStringList openDevices;
    double quitAfterSeconds = -1.0;  // --quit-after SECONDS; below 0: never
    bool blockCounts = false;        // --block-counts
    bool showHelp = false;           // --help
    QString error;                   // what was wrong with the command line
    // A run that ends by itself (--screenshot, --quit-after): nobody is
    // there to close a message box.
    bool Unattended() const { return !screenshotFile.isEmpty() || quitAfterSeconds >= 0; }
};

// Reads the arguments after the program name. An unknown option is an
// error that names the nearest known one.
ProgramOptions ParseProgramOptions(const QStringList& arguments);

class MainWindow;
// Ends the message loop once `main` has handled its close, including any
// message its close handler showed.
void QuitWhenClosed(MainWindow* main);

// Runs the whole program; returns the process's exit code.
int RunProgram(int argc, char** argv);

}  // namespace tonalyx::ui
