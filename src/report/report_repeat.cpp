// Statistics of repeated runs.
#include "report/report_repeat.h"

#include "report/report_writers.h"

#include <algorithm>
#include <cmath>

namespace tonalyx::report {

namespace {

std::vector<FigureStatistics> Statistics(const std::vector<const ReportResults*>& good,
                                         size_t rowCount) {
    std::vector<FigureStatistics> stats(rowCount);
    std::vector<std::vector<double>> values(rowCount);
    for (const ReportResults* run : good) {
        const std::vector<FigureRow> rows = ReportFigureRows(*run);
        for (size_t i = 0; i < rows.size() && i < rowCount; ++i) {
            if (!rows[i].value) continue;
            values[i].push_back(*rows[i].value);
            if (rows[i].bound == FigureBound::Upper) stats[i].upper = true;
        }
    }
    for (size_t i = 0; i < rowCount; ++i) {
        const std::vector<double>& v = values[i];
        FigureStatistics& s = stats[i];
        s.runs = static_cast<int>(v.size());
        if (v.empty()) continue;
        double sum = 0.0;
        for (double x : v) sum += x;
        s.mean = sum / static_cast<double>(v.size());
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        s.min = *lo;
        s.max = *hi;
        if (v.size() > 1 && !s.upper) {
            double squares = 0.0;
            for (double x : v) squares += (x - s.mean) * (x - s.mean);
            s.stdDev = std::sqrt(squares / static_cast<double>(v.size() - 1));
        }
    }
    return stats;
}

}  // namespace

ReportResults CombineRepeatedRuns(const std::vector<ReportResults>& runs) {
    if (runs.empty()) return {};
    std::vector<const ReportResults*> good;
    QStringList failures;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].ok && runs[i].measured)
            good.push_back(&runs[i]);
        else
            failures << QStringLiteral("run %1: %2").arg(i + 1).arg(runs[i].failure);
    }
    ReportResults combined = good.empty() ? runs.back() : *good.back();
    ReportChecks& checks = combined.checks;
    checks.repeatRuns = static_cast<int>(runs.size());
    checks.repeatFailed = static_cast<int>(failures.size());
    checks.failedRunReasons = failures;
    checks.statistics = Statistics(good, ReportFigureRows(combined).size());
    combined.events.clear();
    for (const ReportResults& run : runs)
        combined.events.insert(combined.events.end(), run.events.begin(), run.events.end());
    if (!failures.isEmpty()) {
        const QString reason = QStringLiteral("%1 of %2 runs failed (%3).")
                                   .arg(failures.size())
                                   .arg(runs.size())
                                   .arg(failures.join(QStringLiteral("; ")));
        combined.ok = false;
        combined.failure = reason;
        combined.verdict = Verdict::Fail;
        combined.verdictReasons.prepend(reason);
    }
    return combined;
}

}  // namespace tonalyx::report
