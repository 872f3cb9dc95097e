// What a report is checked against, from the command line: --limits FILE,
// --compare BASELINE.json with --tolerance DB, and --repeat N. Read and
// checked before anything plays; applied to the results after the runs.
#pragma once

#include "command.h"
#include "report/report_compare.h"
#include "report/report_limits.h"

#include <optional>

namespace tonalyx::cli {

// A report its limits or its baseline failed: the run itself went well.
inline constexpr int ExitChecksFailed = 3;

struct ReportPlan {
    std::optional<report::LimitSet> limits;
    std::optional<report::Baseline> baseline;
    double toleranceDb = report::DefaultToleranceDb;
    int repeat = 1;
};

void AddLimitsOption(QCommandLineParser& parser);
// --limits, --compare, --tolerance and --repeat.
void AddReportPlanOptions(QCommandLineParser& parser);

// Reads the limits file (when --limits is given); a bad one is a usage
// error with its line, a file that cannot be read a failed run.
// `channels`: the chosen channels' names, empty for the stereo report.
std::optional<report::LimitSet> LimitsFrom(const CliContext& context,
                                           const QStringList& channels = {});
// Everything the options say; throws CliError before anything plays.
ReportPlan ReportPlanFrom(const CliContext& context, const QStringList& channels = {});

// Holds the results to the baseline and the limits.
void ApplyReportPlan(const ReportPlan& plan, report::ReportResults* results);

// 1 for a failed run, 3 for a run its limits or baseline failed, else 0.
int ReportExitStatus(const report::ReportResults& results);

}  // namespace tonalyx::cli
