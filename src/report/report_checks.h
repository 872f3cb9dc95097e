// What a report was checked against beyond its own health: limits from a
// limits file, a baseline report (a known-good unit) within a tolerance, and
// the statistics of repeated runs. Filled by report_limits, report_compare
// and report_repeat; read by the writers. Empty when none was asked for.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tonalyx::report {

// One point of a plotted curve.
struct CurvePoint {
    double hz;
    double db;
};

// A limit a figure broke.
struct LimitFailure {
    QString key, channel, unit;
    QString side;                 // "min" or "max"
    double limit = 0;             // the bound
    std::optional<double> value;  // empty: the figure has no value to hold to the limit
    double by = 0;  // how far beyond the limit, in the figure's unit (0 without value)
    QString over;   // "value", "mean" or "worst run"
    int line = 0;   // line of the [[limit]] in the limits file
    QString text;   // in words
};

// One figure beside the same figure of the baseline.
struct BaselineFigure {
    QString key, channel, unit;
    std::optional<double> baseline;    // empty: the baseline has no value (silent or none)
    QString baselineBound;             // "", "upper" or "silent"
    std::optional<double> difference;  // this run minus the baseline, where both have a number
    bool judged = false;               // held to the tolerance (figures in dB and dBFS)
    bool within = true;                // within the tolerance (when judged)
};

// A figure over repeated runs: only runs that did not fail count.
struct FigureStatistics {
    int runs = 0;  // runs with a number for this figure
    double mean = 0, min = 0, max = 0;
    std::optional<double> stdDev;  // sample standard deviation; empty for bounds or one run
    bool upper = false;  // some run gave only an upper bound: every statistic is an upper bound
};

struct ReportChecks {
    // Limits.
    bool limitsApplied = false;
    QString limitsFile;
    int limitCount = 0;
    QStringList limitedFigures;  // "key/channel" of every figure a limit holds
    std::vector<LimitFailure> limitsFailed;
    // Baseline.
    bool compared = false;
    QString baselineFile;
    int baselineSchema = 0;
    double toleranceDb = 0;
    std::vector<BaselineFigure> baseline;  // in the order of the figure rows
    std::vector<CurvePoint> baselineResponse[2];
    std::optional<double> responseDifferenceDb[2];  // largest |difference| of the curves
    bool responseOutside = false;                   // a curve differs by more than the tolerance
    // Repeats: statistics in the order of the figure rows.
    int repeatRuns = 0, repeatFailed = 0;
    QStringList failedRunReasons;
    std::vector<FigureStatistics> statistics;

    bool Failed() const {
        if (!limitsFailed.empty() || responseOutside) return true;
        for (const BaselineFigure& b : baseline)
            if (b.judged && !b.within) return true;
        return false;
    }
};

}  // namespace tonalyx::report
