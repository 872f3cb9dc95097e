// The report over repeated runs: every figure as mean, minimum, maximum and
// sample standard deviation over the runs that did not fail; failed runs are
// counted and named, not averaged in. Any thread; no widgets.
#pragma once

#include "report/report_results.h"

#include <vector>

namespace tonalyx::report {

// The last run that did not fail (or the last run) with the statistics in
// its checks, the figure rows then giving the means. Where any run gave only
// an upper bound for a figure, its statistics are upper bounds and have no
// standard deviation. The events of every run are kept. Any failed run
// fails the whole, with the reason of each.
ReportResults CombineRepeatedRuns(const std::vector<ReportResults>& runs);

}  // namespace tonalyx::report
