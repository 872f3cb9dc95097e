// Runs the built program with a command, as a script would: no DISPLAY, no
// QT_QPA_PLATFORM, the C locale; and finds what it printed.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CliRun {
    int status = -1;  // exit status; -1 when it did not finish
    QByteArray out;
    QByteArray err;
};

// Runs `tonalyx arguments...` and waits up to `timeoutMs`. `extra` is added
// to the environment (after DISPLAY and QT_QPA_PLATFORM are removed).
CliRun RunTonalyx(const QStringList& arguments, int timeoutMs = 30000,
                  const QProcessEnvironment& extra = {});

// Runs another program (sox) and returns its stdout and stderr together;
// status in *status.
QByteArray RunTool(const QString& program, const QStringList& arguments, int* status);
