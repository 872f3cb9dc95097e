// The headless command line: `tonalyx COMMAND [OPTIONS]` runs one command
// under a QCoreApplication (no display, no window), prints its results and
// exits with 0 (done), 1 (the run failed) or 2 (bad usage).
#pragma once

#include <QString>
#include <QStringList>

// True when the arguments after the program name ask for the command line
// rather than the window: a first argument that is not an option (a command
// name, known or not), or --help, -h or --version first. Needs no Qt
// application object.
bool IsCommandLineRun(const QStringList& arguments);

// Runs the command line; returns the process's exit status.
int RunCommandLine(int argc, char** argv);

// The program's overall help: the window's options and every command.
QString GeneralHelpText();
