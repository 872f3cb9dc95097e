// What limits, a baseline and repeats add to report.html and report.csv.
#include "report/report_writers.h"

#include "core/number_format.h"

#include <QFileInfo>

namespace tonalyx::report {

namespace {

QString Escape(const QString& text) { return text.toHtmlEscaped(); }

int Decimals(const QString& unit) {
    return unit == QLatin1String("%") ? 4 : unit == QLatin1String("Hz") ? 0 : 2;
}

QString Number(const std::optional<double>& value, const QString& unit, QChar decimal) {
    return value ? FixedText(*value, Decimals(unit), decimal) : QStringLiteral("-");
}

bool Repeated(const ReportResults& r, size_t rows) {
    return r.checks.repeatRuns > 0 && r.checks.statistics.size() == rows;
}

QString Summary(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    const ReportChecks& c = r.checks;
    QStringList lines;
    if (c.repeatRuns > 0) {
        QString line = QStringLiteral(
                           "%1 runs, %2 failed; every figure is the mean of the runs "
                           "that did not fail, with its minimum, maximum and standard "
                           "deviation.")
                           .arg(c.repeatRuns)
                           .arg(c.repeatFailed);
        if (!c.failedRunReasons.isEmpty())
            line += QStringLiteral(" Failed: ") + c.failedRunReasons.join(QStringLiteral("; "));
        lines << line;
    }
    if (c.limitsApplied)
        lines << QStringLiteral("%1 limits from %2%3: %4.")
                     .arg(c.limitCount)
                     .arg(QFileInfo(c.limitsFile).fileName(),
                          c.repeatRuns > 1
                              ? QStringLiteral(" (each holds the mean and the worst run)")
                              : QString(),
                          c.limitsFailed.empty()
                              ? QStringLiteral("every figure within its limits")
                              : QStringLiteral("%1 failed").arg(c.limitsFailed.size()));
    if (c.compared) {
        QString line = QStringLiteral("Compared with %1 (schema version %2) within %3 dB")
                           .arg(QFileInfo(c.baselineFile).fileName())
                           .arg(c.baselineSchema)
                           .arg(FixedText(c.toleranceDb, 2, decimal));
        for (int ch = 0; ch < 2; ++ch)
            if (c.responseDifferenceDb[ch])
                line += QStringLiteral("; the %1 response differs by up to %2 dB")
                            .arg(ch == 0 ? QStringLiteral("left") : QStringLiteral("right"),
                                 FixedText(*c.responseDifferenceDb[ch], 2, decimal));
        lines << line + QStringLiteral(
                            " (the baseline's curves are drawn grey in the response "
                            "plot).");
    }
    QString html;
    for (const QString& line : lines) html += QStringLiteral("<p>%1</p>\n").arg(Escape(line));
    return html;
}

QString FailedLimits(const ReportChecks& c, QChar decimal) {
    if (c.limitsFailed.empty()) return {};
    QString html = QStringLiteral(
        "<table class=\"limits\" "
        "style=\"margin-bottom:1em\"><tr><th>figure</th><th>channel</th><th>held</th><th>limit</th>"
        "<th>value</th><th>beyond by</th><th>unit</th><th>line</th></tr>\n");
    for (const LimitFailure& f : c.limitsFailed)
        html += QStringLiteral(
                    "<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"n\">%4 %5</td>"
                    "<td class=\"n\">%6</td><td class=\"n\">%7</td><td>%8</td>"
                    "<td class=\"n\">%9</td></tr>\n")
                    .arg(Escape(f.key), Escape(f.channel), Escape(f.over), Escape(f.side),
                         FixedText(f.limit, Decimals(f.unit), decimal),
                         Number(f.value, f.unit, decimal),
                         FixedText(f.by, Decimals(f.unit), decimal), Escape(f.unit))
                    .arg(f.line);
    return html + QStringLiteral("</table>\n");
}

}  // namespace

QString ChecksHtml(const ReportResults& r) {
    const ReportChecks& c = r.checks;
    if (!c.limitsApplied && !c.compared && c.repeatRuns == 0) return {};
    const std::vector<FigureRow> rows = ReportFigureRows(r);
    const QStringList verdicts = FigureVerdicts(r, rows);
    const bool repeated = Repeated(r, rows.size());
    const QChar decimal = r.numbers.decimal;
    QString html = QStringLiteral("<h2>Checks</h2>\n") + Summary(r) + FailedLimits(c, decimal);
    QString head = QStringLiteral("<tr><th>figure</th><th>channel</th><th>%1</th>")
                       .arg(repeated ? QStringLiteral("mean") : QStringLiteral("value"));
    if (repeated) head += QStringLiteral("<th>min</th><th>max</th><th>std dev</th><th>runs</th>");
    if (c.compared) head += QStringLiteral("<th>baseline</th><th>difference</th>");
    head += QStringLiteral("<th>unit</th><th>verdict</th></tr>\n");
    QString body;
    for (size_t i = 0; i < rows.size(); ++i) {
        const FigureRow& row = rows[i];
        const QString verdict = verdicts.value(static_cast<qsizetype>(i));
        if (!repeated && verdict.isEmpty()) continue;
        body += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td class=\"n\">%4</td>")
                    .arg(verdict, Escape(row.label), Escape(row.channel),
                         Escape(FigureText(row, decimal)));
        if (repeated) {
            const FigureStatistics& s = c.statistics[i];
            const bool any = s.runs > 0;
            body += QStringLiteral(
                        "<td class=\"n\">%1</td><td class=\"n\">%2</td>"
                        "<td class=\"n\">%3</td><td class=\"n\">%4</td>")
                        .arg(Number(any ? std::optional(s.min) : std::nullopt, row.unit, decimal),
                             Number(any ? std::optional(s.max) : std::nullopt, row.unit, decimal),
                             Number(s.stdDev, row.unit, decimal))
                        .arg(s.runs);
        }
        if (c.compared) {
            const BaselineFigure& b = c.baseline[i];
            const QString base =
                b.baselineBound == QLatin1String("silent")
                    ? QStringLiteral("silent")
                    : (b.baselineBound == QLatin1String("upper") ? QStringLiteral("< ")
                                                                 : QString()) +
                          Number(b.baseline, row.unit, decimal);
            body += QStringLiteral("<td class=\"n\">%1</td><td class=\"n\">%2</td>")
                        .arg(Escape(base), Number(b.difference, row.unit, decimal));
        }
        body += QStringLiteral("<td>%1</td><td>%2</td></tr>\n")
                    .arg(Escape(row.unit), verdict.isEmpty() ? QStringLiteral("-") : verdict);
    }
    if (!body.isEmpty())
        html +=
            QStringLiteral("<table class=\"checks\">") + head + body + QStringLiteral("</table>\n");
    return html;
}

QStringList ChecksCsvHeader(const ReportResults& r) {
    const ReportChecks& c = r.checks;
    QStringList names;
    if (c.limitsApplied || c.compared) names << QStringLiteral("verdict");
    if (c.compared) names << QStringLiteral("baseline") << QStringLiteral("difference");
    if (c.repeatRuns > 0)
        names << QStringLiteral("min") << QStringLiteral("max") << QStringLiteral("std_dev")
              << QStringLiteral("runs");
    return names;
}

QStringList ChecksCsvFields(const ReportResults& r, const std::vector<FigureRow>& rows, size_t i) {
    const ReportChecks& c = r.checks;
    QStringList fields;
    const QChar decimal = r.numbers.decimal;
    auto number = [decimal](const std::optional<double>& v, const QString& unit) {
        return v ? FixedText(*v, unit == QLatin1String("%") ? 6 : 4, decimal) : QString();
    };
    const QString unit = rows[i].unit;
    if (c.limitsApplied || c.compared)
        fields << FigureVerdicts(r, rows).value(static_cast<qsizetype>(i));
    if (c.compared) {
        const BaselineFigure* b = i < c.baseline.size() ? &c.baseline[i] : nullptr;
        fields << (b ? number(b->baseline, unit) : QString())
               << (b ? number(b->difference, unit) : QString());
    }
    if (c.repeatRuns > 0) {
        const FigureStatistics s = i < c.statistics.size() ? c.statistics[i] : FigureStatistics{};
        const bool any = s.runs > 0;
        fields << number(any ? std::optional(s.min) : std::nullopt, unit)
               << number(any ? std::optional(s.max) : std::nullopt, unit) << number(s.stdDev, unit)
               << QString::number(s.runs);
    }
    return fields;
}

}  // namespace tonalyx::report
