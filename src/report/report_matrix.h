// The report over a matrix of settings (sample rates x formats x levels):
// one cell per combination, run into its own folder or refused by the
// devices, and the summary page and JSON: a table of key figures per
// combination with its verdict, linking each report. Any thread; no widgets.
#pragma once

#include "report/report_writers.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace tonalyx::report {

struct MatrixCell {
    int rate = 44100;
    SampleFormat format = SampleFormat::S16;
    double levelDbfs = -1.0;
    QString folder;  // relative to the matrix folder; empty when refused
    bool refused = false;
    QString refusal;  // the devices' refusal in words
    bool ok = false;  // the run did not fail
    QString failure;
    Verdict verdict = Verdict::Fail;
    QStringList reasons;
    int limitsFailed = 0;
    std::vector<FigureRow> rows;
    NumberFormat numbers;  // the report's
};

// The cell of a finished report.
MatrixCell MatrixCellOf(const ReportResults& results, const QString& folder);

// The summary's key figures: the keys, the labels as the table heads them.
struct MatrixColumn {
    const char* key;
    const char* head;
};
const std::vector<MatrixColumn>& MatrixColumns();
// The worst of a figure over the channels (the highest distortion, noise and
// crosstalk, the lowest level and dynamic range), as text; "-" when none.
QString MatrixFigureText(const MatrixCell& cell, const char* key);

QJsonObject MatrixJson(const std::vector<MatrixCell>& cells, const QString& limitsFile);
QString MatrixHtml(const std::vector<MatrixCell>& cells, const QString& limitsFile);
QString MatrixSummary(const std::vector<MatrixCell>& cells);
// Writes matrix.json and matrix.html into `folder`.
bool WriteMatrixSummary(const QString& folder, const std::vector<MatrixCell>& cells,
                        const QString& limitsFile, QString* error);

}  // namespace tonalyx::report
