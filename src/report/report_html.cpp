// report.html: one self-contained page without scripts.
#include "report/report_writers.h"

#include "core/number_format.h"

namespace tonalyx::report {

namespace {

QString Escape(const QString& text) { return text.toHtmlEscaped(); }

const char* const PageStyle =
    "*{box-sizing:border-box}"
    "body{font-family:'DejaVu Sans','Liberation Sans',sans-serif;margin:0;background:#f7f7f7;"
    "color:#1a1a1a;line-height:1.4}"
    "main{max-width:1240px;margin:0 auto;padding:16px 20px;background:#fff}"
    "h1{font-size:1.6em;margin:0 0 .3em}h2{font-size:1.25em;margin:1.4em 0 .5em;"
    "border-bottom:1px solid #ccc}"
    ".verdict{padding:12px 18px;border-left:10px solid;border-radius:4px;margin-bottom:1em}"
    ".verdict ul{margin:.3em 0 0;padding-left:1.2em}"
    ".pass{background:#e8f5e9;border-color:#2e7d32}.warn{background:#fff8e1;border-color:#f9a825}"
    ".fail{background:#fdecea;border-color:#c62828}"
    "tr.fail td{background:#fdecea}tr.pass td:last-child{color:#2e7d32}"
    "table{border-collapse:collapse;width:100%;table-layout:auto}"
    "td,th{border:1px solid #c8c8c8;padding:3px 8px;text-align:left;vertical-align:top;"
    "overflow-wrap:anywhere}"
    "th{background:#f0f0f0}td.n{text-align:right;white-space:nowrap;font-variant-numeric:"
    "tabular-nums}"
    "table.run td:first-child{width:14em;color:#555}"
    "figure{margin:1em 0}figure img{width:100%;height:auto;display:block;border:1px solid #ddd}"
    "figcaption{color:#555;font-size:.9em}"
    "footer{color:#777;font-size:.85em;margin-top:2em}";

QString VerdictWord(Verdict v) {
    switch (v) {
        case Verdict::Pass:
            return QStringLiteral("Pass");
        case Verdict::Warn:
            return QStringLiteral("Pass with warnings");
        case Verdict::Fail:
            return QStringLiteral("Fail");
    }
    return {};
}

QString VerdictCard(const ReportResults& r) {
    const Verdict verdict = r.measured ? r.verdict : Verdict::Fail;
    QString html = QStringLiteral("<section class=\"verdict %1\"><h1>Loopback report: %2</h1>")
                       .arg(VerdictName(verdict), VerdictWord(verdict));
    QStringList reasons = r.measured ? HealthTexts(r) : QStringList{r.failure};
    if (!r.measured) reasons.front().prepend(QStringLiteral("The report failed: "));
    html += QStringLiteral("<ul>");
    for (const QString& reason : reasons) html += QStringLiteral("<li>%1</li>").arg(Escape(reason));
    return html + QStringLiteral("</ul></section>\n");
}

QString RunTable(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    auto row = [](const QString& name, const QString& value) {
        return QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(Escape(name), Escape(value));
    };
    auto device = [](const RunDevice& d) {
        return d.name.isEmpty() ? QStringLiteral("-")
                                : QStringLiteral("%1 (%2)").arg(d.name, d.audioSystem);
    };
    QString html = QStringLiteral("<table class=\"run\">");
    html += row(QStringLiteral("date"),
                r.run.date.isValid() ? r.run.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"))
                                     : QStringLiteral("-"));
    html += row(QStringLiteral("program"), QStringLiteral("Tonalyx ") + ReportProgramVersion());
    html += row(QStringLiteral("host"), r.run.host);
    html += row(QStringLiteral("playback device"), device(r.run.playback));
    html += row(QStringLiteral("recording device"), device(r.run.recording));
    html +=
        row(QStringLiteral("sequence"),
            QStringLiteral("%1 Hz, %2, level %3 dBFS, %4")
                .arg(r.settings.rate)
                .arg(SampleFormatName(r.format), FixedText(r.settings.levelDbfs, 1, decimal),
                     r.run.dither ? QStringLiteral("TPDF dither") : QStringLiteral("no dither")));
    html += row(QStringLiteral("noise weighting"), WeightingLabel(r.run.weighting));
    return html + QStringLiteral("</table>\n");
}

// Chosen channels: a column per channel (a figure of the whole run in the
// first), then the crosstalk matrix.
QString ChannelFigureTable(const ReportResults& r) {
    const QStringList names = ReportTableChannels(r);
    QString html = QStringLiteral("<h2>Figures</h2>\n<table class=\"figures\"><tr><th>figure</th>");
    for (const QString& name : names) html += QStringLiteral("<th>%1</th>").arg(Escape(name));
    html += QStringLiteral("<th>unit</th></tr>\n");
    for (const ReportTableLine& l : ReportTableLines(r)) {
        html += QStringLiteral("<tr><td>%1</td>").arg(Escape(l.figure));
        if (l.values.size() == 1)
            html += QStringLiteral("<td class=\"n\" colspan=\"%1\">%2</td>")
                        .arg(names.size())
                        .arg(Escape(l.values.front()));
        else
            for (const QString& v : l.values)
                html += QStringLiteral("<td class=\"n\">%1</td>").arg(Escape(v));
        html += QStringLiteral("<td>%1</td></tr>\n").arg(Escape(l.unit));
    }
    html += QStringLiteral(
        "</table>\n<h2>Crosstalk matrix</h2>\n<p>The level in each listening channel (column) "
        "while only the channel of the row plays, relative to the playing one, dB: the worst of "
        "100 Hz, 1 kHz and 10 kHz (each frequency apart in report.json and report.csv).</p>\n"
        "<table class=\"figures\"><tr><th>plays \u2193 listens \u2192</th>");
    for (const QString& name : names) html += QStringLiteral("<th>%1</th>").arg(Escape(name));
    html += QStringLiteral("</tr>\n");
    const std::vector<QStringList> matrix = CrosstalkMatrixTexts(r);
    for (size_t from = 0; from < matrix.size(); ++from) {
        html += QStringLiteral("<tr><th>%1</th>").arg(Escape(names[static_cast<int>(from)]));
        for (const QString& cell : matrix[from])
            html += QStringLiteral("<td class=\"n\">%1</td>").arg(Escape(cell));
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

QString FigureTable(const ReportResults& r) {
    if (r.ChosenChannels()) return ChannelFigureTable(r);
    QString html = QStringLiteral(
        "<h2>Figures</h2>\n<table class=\"figures\"><tr><th>figure</th><th>left</th>"
        "<th>right</th><th>unit</th></tr>\n");
    for (const ReportTableLine& l : ReportTableLines(r))
        html +=
            QStringLiteral(
                "<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td><td>%4</td></tr>\n")
                .arg(Escape(l.figure), Escape(l.first), Escape(l.second), Escape(l.unit));
    html += QStringLiteral(
        "</table>\n<p>\"&lt; X\": the product did not rise above the noise; X "
        "is its upper bound at 95 %. \"silent\": digital silence. \"+-\": "
        "uncertainty at 95 %.</p>\n");
    return html;
}

QString EventTable(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    if (r.events.empty()) return {};
    QString html = QStringLiteral(
        "<h2>Events in the path</h2>\n<table><tr><th>frame</th><th>seconds</th><th>channel</th>"
        "<th>kind</th><th>frames</th></tr>\n");
    for (const PathEvent& e : r.events)
        html += QStringLiteral(
                    "<tr><td class=\"n\">%1</td><td class=\"n\">%2</td><td>%3</td><td>%4</td>"
                    "<td class=\"n\">%5</td></tr>\n")
                    .arg(e.frame)
                    .arg(FixedText(e.seconds, 4, decimal))
                    .arg(r.ChannelName(e.channel), EventKindName(e.kind))
                    .arg(e.frames);
    return html + QStringLiteral("</table>\n");
}

QString HealthSection(const ReportResults& r) {
    QStringList lines;
    lines << (r.clipping.raised ? r.clipping.text : QStringLiteral("No clipping."));
    lines << (r.dropout.raised ? r.dropout.text
                               : QStringLiteral("No dropout, repeat, gap or click."));
    lines << (r.resampling.raised ? r.resampling.text
                                  : QStringLiteral("No sign of a sample-rate conversion."));
    lines << r.bitExact.text;
    lines << (!r.channels.texts.isEmpty() ? r.channels.texts.join(QLatin1Char(' '))
              : r.ChosenChannels()
                  ? QStringLiteral("Every channel healthy: none crossed, none inverted, at the "
                                   "level set, no DC offset.")
                  : QStringLiteral("Both channels healthy: not swapped, not inverted, at the "
                                   "level set, no DC offset."));
    QString html = QStringLiteral("<h2>Health</h2>\n<ul>");
    for (const QString& line : lines) html += QStringLiteral("<li>%1</li>").arg(Escape(line));
    return html + QStringLiteral("</ul>\n");
}

QString Plots(const ReportResults& r, const std::vector<NamedPicture>& pictures) {
    if (pictures.empty()) return {};
    QString html = QStringLiteral("<h2>Plots</h2>\n");
    for (const NamedPicture& p : pictures) {
        // The heat map is drawn at its own width; the plots at the page's.
        const bool map = p.fileName == QLatin1String("crosstalk_matrix.png");
        const QString legend = map ? QString()
                               : r.ChosenChannels()
                                   ? QStringLiteral(" (each channel its own colour and dash)")
                                   : QStringLiteral(" (left solid, right dashed)");
        html += QStringLiteral(
                    "<figure><img alt=\"%1\" width=\"%3\" src=\"data:image/png;base64,%2\">"
                    "<figcaption>%1%4</figcaption></figure>\n")
                    .arg(Escape(p.caption), QString::fromLatin1(p.png.toBase64()),
                         map ? QStringLiteral("760") : QStringLiteral("1200"), legend);
    }
    return html;
}

QString Methods(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    if (r.notes.empty()) return {};
    QString html = QStringLiteral(
        "<h2>Methods and standards</h2>\n<table><tr><th>figures</th><th>method</th>"
        "<th>standard</th><th>FFT length</th><th>seconds</th></tr>\n");
    for (const AnalysisNote& n : r.notes)
        html += QStringLiteral(
                    "<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"n\">%4</td><td "
                    "class=\"n\">%5</td></tr>\n")
                    .arg(Escape(n.figures), Escape(n.method),
                         Escape(n.standard.isEmpty() ? QStringLiteral("-") : n.standard),
                         n.length > 0 ? QString::number(n.length) : QStringLiteral("-"),
                         FixedText(n.seconds, 3, decimal));
    return html + QStringLiteral("</table>\n");
}

}  // namespace

QString ReportHtml(const ReportResults& r, const std::vector<NamedPicture>& pictures) {
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>Tonalyx loopback report</title>\n<style>%1</style></head><body><main>\n")
            .arg(QLatin1String(PageStyle));
    html += VerdictCard(r);
    html += RunTable(r);
    html += QStringLiteral("<p>Source: %1</p>\n").arg(Escape(r.source));
    if (r.measured) {
        html += FigureTable(r);
        html += ChecksHtml(r);
        html += EventTable(r);
        html += HealthSection(r);
        html += Plots(r, pictures);
        html += Methods(r);
    }
    html += QStringLiteral("<footer>Made by Tonalyx %1.</footer>\n").arg(ReportProgramVersion());
    return html + QStringLiteral("</main></body></html>\n");
}

}  // namespace tonalyx::report
