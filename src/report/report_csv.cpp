// report.csv: one line per figure, the locale's separators.
#include "report/report_writers.h"

#include "core/number_format.h"

namespace tonalyx::report {

namespace {

// A text field, in quotes when it holds the separator, a quote or a line break.
QString Field(const QString& text, QChar separator) {
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString ReportCsv(const ReportResults& r) {
    const QChar sep = r.numbers.list;
    const QChar decimal = r.numbers.decimal;
    QString text =
        (QStringList{QStringLiteral("key"), QStringLiteral("label"), QStringLiteral("channel"),
                     QStringLiteral("value"), QStringLiteral("unit"), QStringLiteral("bound"),
                     QStringLiteral("uncertainty_db")} +
         ChecksCsvHeader(r))
            .join(sep) +
        QStringLiteral("\r\n");
    const std::vector<FigureRow> rows = ReportFigureRows(r);
    for (size_t i = 0; i < rows.size(); ++i) {
        const FigureRow& row = rows[i];
        const QString value =
            row.value ? FixedText(*row.value, row.unit == "%" ? 6 : 4, decimal) : QString();
        const QString uncertainty =
            row.uncertaintyDb ? FixedText(*row.uncertaintyDb, 2, decimal) : QString();
        text += (QStringList{Field(row.key, sep), Field(row.label, sep), Field(row.channel, sep),
                             value, Field(row.unit, sep), BoundName(row.bound), uncertainty} +
                 ChecksCsvFields(r, rows, i))
                    .join(sep) +
                QStringLiteral("\r\n");
    }
    // A failed run says why in its last line, the reason in the label field.
    if (!r.ok)
        text += (QStringList{QStringLiteral("failure"), Field(r.failure, sep), QString(), QString(),
                             QString(), QString(), QString()} +
                 QStringList(ChecksCsvHeader(r).size(), QString()))
                    .join(sep) +
                QStringLiteral("\r\n");
    return text;
}

}  // namespace tonalyx::report
