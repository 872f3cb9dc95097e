// What `report` and `matrix` share: the device options, the devices and the
// virtual path from the command line, and the hooks a run on the command
// line waits and shows its progress with.
#pragma once

#include "cli_support.h"
#include "command.h"
#include "report/loopback_report.h"

#include <functional>

namespace tonalyx::cli {

// --output, --input and --path.
void AddReportDeviceOptions(QCommandLineParser& parser);
// `settings` with the devices the options name; a pair that cannot carry the
// sequence, or a bad --path, is a usage error.
report::ReportSettings DevicesFrom(const CliContext& context,
                                   const report::ReportSettings& settings);
// Waits 5 ms between looks at the buffers (events processed); shows
// "COMMAND: playing and recording, N %" followed by `which()`.
report::DuplexHooks CommandHooks(const CliContext& context, Progress& progress,
                                 std::function<QString()> which);

}  // namespace tonalyx::cli
