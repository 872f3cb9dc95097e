// What limits, a baseline and repeats add to report.json.
#include "report/report_writers.h"

#include <algorithm>

namespace tonalyx::report {

namespace {

QJsonValue OrNull(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue NameOrNull(const QString& name) {
    return name.isEmpty() ? QJsonValue() : QJsonValue(name);
}

bool LimitFailedFor(const ReportChecks& checks, const FigureRow& row) {
    for (const LimitFailure& f : checks.limitsFailed)
        if (f.key == row.key && f.channel == row.channel) return true;
    return false;
}

}  // namespace

QStringList FigureVerdicts(const ReportResults& r, const std::vector<FigureRow>& rows) {
    const ReportChecks& checks = r.checks;
    QStringList verdicts;
    for (size_t i = 0; i < rows.size(); ++i) {
        bool held = false, failed = false;
        if (checks.limitedFigures.contains(rows[i].key + QLatin1Char('/') + rows[i].channel)) {
            held = true;
            failed = LimitFailedFor(checks, rows[i]);
        }
        if (checks.compared && i < checks.baseline.size() && checks.baseline[i].judged) {
            held = true;
            failed = failed || !checks.baseline[i].within;
        }
        verdicts << (!held ? QString() : failed ? QStringLiteral("fail") : QStringLiteral("pass"));
    }
    return verdicts;
}

void AddChecksJson(const ReportResults& r, const std::vector<FigureRow>& rows, QJsonArray* figures,
                   QJsonObject* root) {
    const ReportChecks& checks = r.checks;
    const QStringList verdicts = FigureVerdicts(r, rows);
    const bool repeated = checks.repeatRuns > 0 && checks.statistics.size() == rows.size();
    for (qsizetype i = 0; i < figures->size(); ++i) {
        QJsonObject f = (*figures)[i].toObject();
        const size_t at = static_cast<size_t>(i);
        f.insert("verdict", NameOrNull(verdicts.value(i)));
        if (checks.compared && at < checks.baseline.size()) {
            const BaselineFigure& b = checks.baseline[at];
            f.insert("baseline", QJsonObject{{"value", OrNull(b.baseline)},
                                             {"bound", NameOrNull(b.baselineBound)},
                                             {"difference", OrNull(b.difference)},
                                             {"judged", b.judged},
                                             {"within", b.within}});
        }
        if (repeated) {
            const FigureStatistics& s = checks.statistics[at];
            const bool any = s.runs > 0;
            f.insert("statistics",
                     QJsonObject{
                         {"runs", s.runs},
                         {"mean", any ? QJsonValue(s.mean) : QJsonValue()},
                         {"min", any ? QJsonValue(s.min) : QJsonValue()},
                         {"max", any ? QJsonValue(s.max) : QJsonValue()},
                         {"std_dev", OrNull(s.stdDev)},
                         {"bound", s.upper ? QJsonValue(QStringLiteral("upper")) : QJsonValue()}});
        }
        figures->replace(i, f);
    }
    if (checks.limitsApplied) {
        QJsonArray failed;
        for (const LimitFailure& f : checks.limitsFailed)
            failed.append(QJsonObject{{"key", f.key},
                                      {"channel", f.channel},
                                      {"unit", f.unit},
                                      {"limit", f.side},
                                      {"bound_value", f.limit},
                                      {"value", OrNull(f.value)},
                                      {"by", f.by},
                                      {"over", f.over},
                                      {"line", f.line},
                                      {"text", f.text}});
        root->insert("limits", QJsonObject{{"file", checks.limitsFile},
                                           {"count", checks.limitCount},
                                           {"applied_to", checks.repeatRuns > 1
                                                              ? QStringLiteral("mean and worst run")
                                                              : QStringLiteral("value")}});
        root->insert("limits_failed", failed);
    }
    if (checks.compared) {
        QJsonArray response;
        for (int c = 0; c < 2; ++c)
            for (const CurvePoint& p : checks.baselineResponse[c])
                response.append(QJsonObject{
                    {"channel", c == 0 ? QStringLiteral("left") : QStringLiteral("right")},
                    {"hz", p.hz},
                    {"db", p.db}});
        root->insert(
            "baseline",
            QJsonObject{
                {"file", checks.baselineFile},
                {"schema_version", checks.baselineSchema},
                {"tolerance_db", checks.toleranceDb},
                {"response_difference_db",
                 QJsonObject{{"left", OrNull(checks.responseDifferenceDb[0])},
                             {"right", OrNull(checks.responseDifferenceDb[1])}}},
                {"within", !checks.responseOutside &&
                               std::all_of(checks.baseline.begin(), checks.baseline.end(),
                                           [](const BaselineFigure& b) { return b.within; })},
                {"response", response}});
    }
    if (checks.repeatRuns > 0)
        root->insert("repeat", QJsonObject{{"runs", checks.repeatRuns},
                                           {"failed", checks.repeatFailed},
                                           {"failures",
                                            QJsonArray::fromStringList(checks.failedRunReasons)}});
}

}  // namespace tonalyx::report
