// The matrix summary: matrix.json and matrix.html.
#include "report/report_matrix.h"

#include "core/number_format.h"
#include "files/output_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace tonalyx::files;

namespace tonalyx::report {

namespace {

// Figures where the higher value is the worse one.
bool HigherIsWorse(const QString& key) {
    // Level, dynamic range and the lowest response get worse as they fall; any other key counts as
    // worse when it rises. A new matrix column whose low values are the bad ones must be added
    // here, or WorstRow picks its best channel.
    return key != QLatin1String("level") && key != QLatin1String("dynamic_range") &&
           key != QLatin1String("response_min");
}

// The worst row of a key over its channels; nullptr when none has a number.
const FigureRow* WorstRow(const MatrixCell& cell, const QString& key) {
    // Rows without a number are passed over, so a channel with a figure wins over one without. For
    // "thd_n" at -95.2 and -93.1 the result is -93.1; for "dynamic_range" at 110 and 108 it is
    // 108. The comparison is strict, so on a tie the earlier row stays. The pointer leads into
    // cell.rows and holds only while that vector is unchanged.
    const FigureRow* worst = nullptr;
    for (const FigureRow& row : cell.rows) {
        if (row.key != key || !row.value) continue;
        if (!worst ||
            (HigherIsWorse(key) ? *row.value > *worst->value : *row.value < *worst->value))
            worst = &row;
    }
    return worst;
}

QString CellName(const MatrixCell& cell) {
    // The decimal sign comes from the cell's own report, so the name reads like the figures beside
    // it.
    const QChar decimal = cell.numbers.decimal;
    return QStringLiteral("%1 Hz %2 %3 dBFS")
        .arg(cell.rate)
        .arg(SampleFormatName(cell.format), FixedText(cell.levelDbfs, 1, decimal));
}

QString Status(const MatrixCell& cell) {
    // Refusal is tested first because a refused cell still carries a verdict, by default Fail,
    // which would otherwise be shown as a failed run.
    return cell.refused ? QStringLiteral("refused") : VerdictName(cell.verdict);
}

}  // namespace

MatrixCell MatrixCellOf(const ReportResults& r, const QString& folder) {
    // The cell keeps its default refused = false, so a combination the devices refused has to be
    // filled in by the caller and not through here.
    MatrixCell cell;
    cell.rate = r.settings.rate;
    cell.format = r.format;
    cell.levelDbfs = r.settings.levelDbfs;
    cell.folder = folder;
    cell.ok = r.ok;
    cell.failure = r.failure;
    // A run that measured nothing has no verdict of its own to pass on: it counts as Fail, with
    // the failure text as its sole reason, so the tables never show an empty "why" for lack of a
    // verdict reason list.
    cell.verdict = r.measured ? r.verdict : Verdict::Fail;
    cell.reasons = r.measured ? r.verdictReasons : QStringList{r.failure};
    cell.limitsFailed = static_cast<int>(r.checks.limitsFailed.size());
    cell.rows = ReportFigureRows(r);
    cell.numbers = r.numbers;
    return cell;
}

const std::vector<MatrixColumn>& MatrixColumns() {
    // Built once on first use and then shared, so the returned reference stays valid. The order
    // here is the column order of the HTML table. A key that matches no figure row gives "-" in
    // the table and null in the JSON.
    static const std::vector<MatrixColumn> columns = {
        {"level", "level dBFS"},
        {"thd_n", "THD+N dB"},
        {"noise_weighted", "noise A dBFS"},
        {"dynamic_range", "dynamic range dB"},
        {"imd_smpte", "IMD SMPTE dB"},
        {"response_min", "response min dB"},
        {"response_max", "response max dB"},
        {"crosstalk_1k", "crosstalk 1 kHz dB"},
        {"latency_ms", "latency ms"},
    };
    return columns;
}

QString MatrixFigureText(const MatrixCell& cell, const char* key) {
    const QChar decimal = cell.numbers.decimal;
    const FigureRow* row = WorstRow(cell, QLatin1String(key));
    if (!row) {
        // Reached when no channel has a number. One silent channel is then enough for "silent"; a
        // silent channel next to a measured one is not mentioned, as the measured figure is shown.
        for (const FigureRow& r : cell.rows)
            if (r.key == QLatin1String(key) && r.bound == FigureBound::Silent)
                return QStringLiteral("silent");
        return QStringLiteral("-");
    }
    return FigureText(*row, decimal);
}

QJsonObject MatrixJson(const std::vector<MatrixCell>& cells, const QString& limitsFile) {
    QJsonArray array;
    for (const MatrixCell& cell : cells) {
        QJsonObject figures;
        for (const MatrixColumn& column : MatrixColumns()) {
            const FigureRow* row = WorstRow(cell, QLatin1String(column.key));
            // The key is inserted even when no row has a number, with null as its value, so
            // readers find the same set of keys in each report's figures. Silence without a number
            // is null too, unlike in the HTML table. "bound" is "upper" for a "< X" figure and
            // null for other ones.
            figures.insert(QLatin1String(column.key),
                           row ? QJsonObject{{"value", *row->value},
                                             {"channel", row->channel},
                                             {"unit", row->unit},
                                             {"bound", row->bound == FigureBound::Upper
                                                           ? QJsonValue(QStringLiteral("upper"))
                                                           : QJsonValue()}}
                               : QJsonValue());
        }
        QJsonObject object{{"rate_hz", cell.rate},
                           {"format", SampleFormatName(cell.format)},
                           {"level_dbfs", cell.levelDbfs},
                           {"status", Status(cell)}};
        // Refused combinations have no report folder, so they carry the refusal text in place of
        // the report path, verdict and figures. Readers should look at "status" before they expect
        // those fields.
        if (cell.refused) {
            object.insert("refusal", cell.refusal);
        } else {
            object.insert("report", cell.folder + QStringLiteral("/report.json"));
            object.insert("ok", cell.ok);
            object.insert("verdict", VerdictName(cell.verdict));
            object.insert("reasons", QJsonArray::fromStringList(cell.reasons));
            object.insert("limits_failed", cell.limitsFailed);
            object.insert("figures", figures);
        }
        array.append(object);
    }
    // The cast turns the iterator difference into an int that a JSON value accepts. "ran" and
    // "refused" add up to the number of cells, while "failed" is a part of "ran": 12 cells with 2
    // refused and 3 failed give 10, 2 and 3.
    const auto count = [&](auto test) {
        return static_cast<int>(std::count_if(cells.begin(), cells.end(), test));
    };
    return QJsonObject{
        {"program",
         QJsonObject{{"name", QStringLiteral("tonalyx")}, {"version", ReportProgramVersion()}}},
        {"limits", limitsFile},
        {"combinations", array},
        {"ran", count([](const MatrixCell& c) { return !c.refused; })},
        {"refused", count([](const MatrixCell& c) { return c.refused; })},
        {"failed",
         count([](const MatrixCell& c) { return !c.refused && c.verdict == Verdict::Fail; })}};
}

QString MatrixHtml(const std::vector<MatrixCell>& cells, const QString& limitsFile) {
    // The row classes in the style sheet are the words Status returns, so a renamed verdict loses
    // its colour without an error. Text is appended piece by piece, so percent signs in parts
    // already added are not taken for placeholders.
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Tonalyx report matrix</title>\n<style>"
        "body{font-family:'DejaVu Sans','Liberation Sans',sans-serif;margin:16px "
        "20px;color:#1a1a1a}"
        "table{border-collapse:collapse}td,th{border:1px solid #c8c8c8;padding:3px 8px;"
        "text-align:left;vertical-align:top}th{background:#f0f0f0}td.n{text-align:right;"
        "white-space:nowrap}tr.pass td.v{background:#e8f5e9}tr.warn td.v{background:#fff8e1}"
        "tr.fail td.v{background:#fdecea}tr.refused td{color:#777}td.why{min-width:28em}"
        "</style></head><body>\n<h1>Loopback report matrix</h1>\n");
    if (!limitsFile.isEmpty())
        html += QStringLiteral("<p>Limits: %1</p>\n").arg(limitsFile.toHtmlEscaped());
    html += QStringLiteral(
        "<table><tr><th>rate Hz</th><th>format</th><th>level dBFS</th>"
        "<th>verdict</th>");
    for (const MatrixColumn& column : MatrixColumns())
        html += QStringLiteral("<th>%1</th>").arg(QLatin1String(column.head));
    html += QStringLiteral("<th>why</th></tr>\n");
    for (const MatrixCell& cell : cells) {
        const QString status = Status(cell);
        html += QStringLiteral(
                    "<tr class=\"%1\"><td class=\"n\">%2</td><td>%3</td>"
                    "<td class=\"n\">%4</td>")
                    .arg(status)
                    .arg(cell.rate)
                    .arg(SampleFormatName(cell.format),
                         FixedText(cell.levelDbfs, 1, cell.numbers.decimal));
        if (cell.refused) {
            // The refusal spans the figure columns plus "why", which keeps the row as wide as the
            // header: nine columns give a span of 10. Its text goes in last, so a "%1" inside it
            // is not replaced.
            html += QStringLiteral("<td class=\"v\">refused</td><td colspan=\"%1\">%2</td></tr>\n")
                        .arg(MatrixColumns().size() + 1)
                        .arg(cell.refusal.toHtmlEscaped());
            continue;
        }
        // Both values go in with one arg call, so a percent sign in the folder name cannot swallow
        // the status. The link is relative and works as long as the page lies in the matrix
        // folder.
        html += QStringLiteral("<td class=\"v\"><a href=\"%1/report.html\">%2</a></td>")
                    .arg(cell.folder.toHtmlEscaped(), status);
        for (const MatrixColumn& column : MatrixColumns())
            html += QStringLiteral("<td class=\"n\">%1</td>")
                        .arg(MatrixFigureText(cell, column.key).toHtmlEscaped());
        html += QStringLiteral("<td class=\"why\">%1</td></tr>\n")
                    .arg(cell.reasons.join(QLatin1Char(' ')).toHtmlEscaped());
    }
    html += QStringLiteral(
                "</table>\n<p>Each figure is the worse of the two channels.</p>\n"
                "<footer>Made by Tonalyx %1.</footer></body></html>\n")
                .arg(ReportProgramVersion());
    return html;
}

QString MatrixSummary(const std::vector<MatrixCell>& cells) {
    // Negative widths pad on the right, positive ones on the left. The rows below use the same
    // widths, 26, 8, 10 and 14, and must change together with these. Longer text is not cut but
    // pushes the rest of its line along.
    QString text = QStringLiteral("%1 %2 %3 %4\n")
                       .arg(QStringLiteral("combination"), -26)
                       .arg(QStringLiteral("verdict"), -8)
                       .arg(QStringLiteral("THD+N dB"), 10)
                       .arg(QStringLiteral("dyn. range dB"), 14);
    for (const MatrixCell& cell : cells) {
        text += QStringLiteral("%1 %2 ").arg(CellName(cell), -26).arg(Status(cell), -8);
        if (cell.refused)
            text += cell.refusal + QLatin1Char('\n');
        else
            text += QStringLiteral("%1 %2  %3\n")
                        .arg(MatrixFigureText(cell, "thd_n"), 10)
                        .arg(MatrixFigureText(cell, "dynamic_range"), 14)
                        .arg(cell.folder);
    }
    return text;
}

bool WriteMatrixSummary(const QString& folder, const std::vector<MatrixCell>& cells,
                        const QString& limitsFile, QString* error) {
    // mkpath also succeeds when the folder is already there, so a matrix can be written into an
    // existing folder.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QDir dir(folder);
    // The JSON goes first, and if it fails the page is not attempted. If the page fails,
    // matrix.json is already written and stays behind.
    return WriteOutputFile(dir.filePath(QStringLiteral("matrix.json")),
                           QJsonDocument(MatrixJson(cells, limitsFile)).toJson(), error) &&
           WriteOutputFile(dir.filePath(QStringLiteral("matrix.html")),
                           MatrixHtml(cells, limitsFile).toUtf8(), error);
}

}  // namespace tonalyx::report
