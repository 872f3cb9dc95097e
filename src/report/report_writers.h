// The loopback report's outputs: the figures as rows, report.json, report.csv,
// report.html with the plots embedded, the text summary, and the whole report
// folder. Any thread; no widgets.
#pragma once

#include "report/report_results.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One figure of one channel ("left", "right", "L->R", "R->L", or empty for a
// figure of the pair).
struct FigureRow {
    QString figure;
    QString channel;
    std::optional<double> value;  // empty: not measured (for example above Nyquist)
    QString unit;
};

std::vector<FigureRow> ReportFigureRows(const ReportResults& results);

// The figures as the summary table shows them: figure | left (or L->R) |
// right (or R->L) | unit, numbers as text ("silent" for digital silence, "-"
// for a figure not stated).
struct ReportTableLine {
    QString figure, first, second, unit;
};
std::vector<ReportTableLine> ReportTableLines(const ReportResults& results);

// Every figure with its unit, the settings, the health flags and how each
// figure was measured.
QJsonObject ReportJson(const ReportResults& results);
// figure, channel, value, unit: with the locale's decimal and list separators.
QString ReportCsv(const ReportResults& results);
// The summary table and the health flags in words, for a terminal.
QString ReportSummary(const ReportResults& results);
// One self-contained page: the summary table, the health flags, the methods
// and the plots (PNG, embedded).
struct NamedPicture {
    QString fileName;  // e.g. "response.png"
    QString caption;
    QByteArray png;
};
std::vector<NamedPicture> ReportPictures(const ReportResults& results);
// The file names ReportPictures gives its plots.
QStringList ReportPlotFileNames();
QString ReportHtml(const ReportResults& results, const std::vector<NamedPicture>& pictures);

// Writes report.json, report.csv, report.html and the PNG plots into `folder`
// (created when missing). False with a one-line reason when a file could not
// be written.
bool WriteReportFolder(const QString& folder, const ReportResults& results, QString* error);
