// The --path option of the live measurement commands (sweep, average,
// localize): the path of the virtual loopback through which the chosen
// recording device hears the playback, in the text the report's --path
// takes. Main thread, before the run.
#pragma once

#include "command.h"

class QCommandLineParser;

namespace tonalyx::cli {

void AddVirtualPathOption(QCommandLineParser& parser);
// Sets the path of the virtual recording device `input` from --path when it
// is given; a usage error without --virtual-audio or for a text that is no
// path.
void ApplyVirtualPathOption(const CliContext& context, int input);

}  // namespace tonalyx::cli
