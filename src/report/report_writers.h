// The loopback report's outputs: the figures as rows (a stable key, the
// label, the channel, value, unit, bound and uncertainty), report.json
// (schema version 2), report.csv, report.html with the plots embedded, the
// text summary, and the whole report folder. Any thread; no widgets.
#pragma once

#include "report/report_results.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tonalyx::report {

inline constexpr int ReportSchemaVersion = 2;

// One figure of one channel.
struct FigureRow {
    QString key;                  // stable, snake_case: "thd_n", "crosstalk_1k", ...
    QString label;                // as shown: "THD+N", "crosstalk 1 kHz", ...
    QString channel;              // "left", "right", "left_to_right", "right_to_left", "both"
    std::optional<double> value;  // empty: not measured, not a number, or silent
    QString unit;
    FigureBound bound = FigureBound::None;
    std::optional<double> uncertaintyDb;
};

std::vector<FigureRow> ReportFigureRows(const ReportResults& results);
// The channel of a crosstalk figure between chosen channels: "ch1_to_ch3".
QString CrosstalkPairName(const QString& from, const QString& to);

// "upper", "silent", or empty for a plain value.
QString BoundName(FigureBound bound);

// A figure as text: "-81.02", "< -130.5", "silent", "-62.10 +- 0.35", "-"
// for none; numbers with the decimal separator `decimal`, never "-0.00".
QString FigureText(const FigureRow& row, QChar decimal);

// The figures as the summary table shows them: label | left (or L->R) |
// right (or R->L) | unit.
// With chosen channels, values holds one text per channel (one for a figure
// of the run as a whole) and the crosstalk goes to the matrix instead.
struct ReportTableLine {
    QString figure, first, second, unit;
    QStringList values;  // first and second, or every channel's
};
// The table's column heads: "left", "right", or the chosen channels.
QStringList ReportTableChannels(const ReportResults& results);
// The crosstalk matrix as text: for each driven channel (row) and listening
// one (column), the worst of the three frequencies; "" on the diagonal.
std::vector<QStringList> CrosstalkMatrixTexts(const ReportResults& results);
// The worst of the matrix cell's three frequencies (a number, or the bound
// when none rose above the noise, or digital silence when all three were
// silent); empty when none holds a number.
std::optional<Measured> WorstCrosstalk(const ReportResults& results, int from, int to);
std::vector<ReportTableLine> ReportTableLines(const ReportResults& results);

// Every figure, the run, the health findings, the verdict and how each
// figure was measured.
QJsonObject ReportJson(const ReportResults& results);
// key, label, channel, value, unit, bound, uncertainty_db: the locale's
// decimal and list separators, fields with a separator or quote in quotes.
QString ReportCsv(const ReportResults& results);
// The verdict, the summary table and the health in words, for a terminal.
QString ReportSummary(const ReportResults& results);
// The health findings in words, worst first ("all is well" when none).
QStringList HealthTexts(const ReportResults& results);

// One self-contained page: the verdict card, the run, the table, the events,
// the plots (PNG, embedded) and the methods and standards.
struct NamedPicture {
    QString fileName;  // e.g. "response.png"
    QString caption;
    QByteArray png;
};
std::vector<NamedPicture> ReportPictures(const ReportResults& results);
// The file names ReportPictures gives its plots.
QStringList ReportPlotFileNames();
QString ReportHtml(const ReportResults& results, const std::vector<NamedPicture>& pictures);

// What the checks (limits, baseline, repeats) add to the outputs, per figure
// row: "pass", "fail", or empty when no limit or baseline holds the figure.
QStringList FigureVerdicts(const ReportResults& results, const std::vector<FigureRow>& rows);
// Adds verdict, baseline and statistics to each figure object and the limits,
// limits_failed, baseline and repeat objects to report.json's root.
void AddChecksJson(const ReportResults& results, const std::vector<FigureRow>& rows,
                   QJsonArray* figures, QJsonObject* root);
// The page's sections for the checks: the figures beside their limits,
// baseline and statistics; empty when nothing was checked.
QString ChecksHtml(const ReportResults& results);
// The CSV columns the checks add (names, then the fields of each row).
QStringList ChecksCsvHeader(const ReportResults& results);
QStringList ChecksCsvFields(const ReportResults& results, const std::vector<FigureRow>& rows,
                            size_t row);

// The program's name and version as the report states them.
QString ReportProgramVersion();

// Writes report.json, report.csv, report.html and the PNG plots into `folder`
// (created when missing). False with a one-line reason when a file could not
// be written.
bool WriteReportFolder(const QString& folder, const ReportResults& results, QString* error);

}  // namespace tonalyx::report
