// A report beside a baseline report (report.json of a known-good unit):
// every figure and the response curves with their differences, figures in
// dB and dBFS and the curves held to a tolerance. Any thread; no widgets.
#pragma once

#include "report/report_results.h"
#include "report/report_writers.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace tonalyx::report {

inline constexpr double DefaultToleranceDb = 0.5;

struct Baseline {
    QString file;
    int schemaVersion = 0;
    int rate = 0;
    QString format;
    std::vector<FigureRow> figures;
    std::vector<CurvePoint> response[2];
};

// Reads report.json of schema version 1 or 2 (version 1's fields are kept in
// version 2); any other version, or a file that is no report, is refused
// with a one-line reason.
bool BaselineFromJson(const QJsonObject& json, const QString& name, Baseline* baseline,
                      QString* error);
bool ReadBaselineFile(const QString& path, Baseline* baseline, QString* error);

// Puts every figure beside the baseline's. A figure in dB or dBFS is within
// the tolerance when the two can be told apart by no more than it: values
// (each reaching as far as its uncertainty) differ by at most `toleranceDb`,
// an upper bound "< X" is within when the
// other lies no more than the tolerance above X, digital silence only beside
// silence or a bound. A figure the baseline has a number for and this run
// has none for is outside. Response points at the same frequencies are held
// to the tolerance too. Anything outside makes the verdict "fail".
void CompareWithBaseline(const Baseline& baseline, double toleranceDb, ReportResults* results);

}  // namespace tonalyx::report
