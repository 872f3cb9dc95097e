// Limits for the report's figures, read from a TOML file:
//
//   [[limit]]
//   key = "thd_n"      # a figure key of report.json, or a health count
//   channel = "all"    # or left, right, left_to_right, right_to_left, both
//   max = -90.0        # and/or min, in the figure's unit
//   unit = "dB"        # optional: checked against the figure's unit
//
// The health counts are "dropouts" (every event in the path), "drops",
// "repeats", "gaps" and "clicks", in "events", per channel or "all".
// Any thread; no widgets.
#pragma once

#include "report/report_results.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tonalyx::report {

struct LimitRule {
    QString key;
    QString channel = QStringLiteral("all");
    std::optional<double> min, max;
    int line = 0;  // of the [[limit]] header
};

struct LimitSet {
    QString file;  // as given, for messages
    std::vector<LimitRule> rules;
};

// Reads limits from TOML text. False with "FILE:LINE: what is wrong" (one
// line) for bad syntax, an unknown field, figure key or channel, a unit that
// is not the figure's, min above max, a limit with no bound, or a file with
// no limit at all.
// `channels`: the chosen channels' names ("ch1", ...) a report on them
// has; empty for the stereo report (left, right).
bool ParseLimits(const QString& text, const QString& fileName, LimitSet* limits, QString* error,
                 const QStringList& channels = {});
// The same from a file; a file that cannot be read is an error too.
bool ReadLimitsFile(const QString& path, LimitSet* limits, QString* error,
                    const QStringList& channels = {});

// Holds every figure (and health count) to the limits. A figure with no
// number fails a limit (nothing vouches for it) except digital silence,
// which meets every maximum and fails every minimum; an upper bound "< X"
// meets a maximum at X or above and fails every minimum. With repeated runs
// a limit holds both the mean and the worst run. A broken limit makes the
// verdict "fail", with the reason in words.
void ApplyLimits(const LimitSet& limits, ReportResults* results);

}  // namespace tonalyx::report
