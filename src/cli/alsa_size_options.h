// --period-ms and --buffer-ms, options of every command: the period and
// buffer lengths of the ALSA streams, taken by the PCM exactly or refused.
#pragma once

#include "command.h"

#include <QCommandLineParser>

namespace tonalyx::cli {

void AddAlsaSizeOptions(QCommandLineParser& parser);
// Hands the chosen lengths to the ALSA devices; a usage error (CliError)
// for a value out of range, a buffer of fewer than two periods, or another
// audio system chosen.
void ApplyAlsaSizeOptions(const CliContext& context);

}  // namespace tonalyx::cli
