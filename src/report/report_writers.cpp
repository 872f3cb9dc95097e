// Rows, JSON, CSV, HTML, summary and the report folder.
#include "report/report_writers.h"

#include "core/number_format.h"
#include "core/state.h"
#include "report/report_plots.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>

namespace {

// Flattens one measurement run into an ordered list of figure rows, from which the JSON, the CSV
// and the two-column table are built; the table in turn feeds the text summary and the HTML page.
// Position carries meaning twice: a left row must be followed directly by its right row to share a
// table line, and plots get their file names by index. Channel 0 is left and channel 1 is right
// throughout. WriteReportFolder ties the outputs together on disk, drawing the plots once for both
// the page and the PNG files. A failed run still gets its JSON, CSV and page, but without values
// or plots.
const QString ChannelName[2] = {QStringLiteral("left"), QStringLiteral("right")};

// A power ratio of 0 reads -400 dB; it is shown as digital silence.
constexpr double SilentDb = -300.0;

// The order of the tests matters: an empty value must be caught before it is read. At 2 decimals,
// no value gives "-", -400 gives "silent" and -81.016 gives "-81.02". The decimal point is a dot
// whatever the locale.
QString Number(std::optional<double> value, int decimals) {
    if (!value) return QStringLiteral("-");
    if (*value <= SilentDb) return QStringLiteral("silent");
    return QString::number(*value, 'f', decimals);
}

// Double quotes are escaped as well as the angle brackets and the ampersand, which the alt
// attribute of the plots in ReportHtml relies on.
QString Escape(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

// ReportTableLines merges neighbouring rows by equal figure and unit, so the two channels of a
// figure must stay next to each other here. The order of the calls is also the order of the lines
// in the outputs.
std::vector<FigureRow> ReportFigureRows(const ReportResults& r) {
    std::vector<FigureRow> rows;
    // Adds the left row, then the right one. Wrapping the getter's result in an optional lets the
    // same helper take plain numbers and fields that may be empty.
    auto perChannel = [&](const char* figure, const char* unit, auto get) {
        for (int c = 0; c < 2; ++c)
            rows.push_back({QString::fromLatin1(figure), ChannelName[c],
                            std::optional<double>(get(r.channel[c])), QString::fromLatin1(unit)});
    };
    // Adds a single row for the run as a whole; its empty channel is what later tells the JSON and
    // the table that there is no left or right.
    auto pair = [&](const char* figure, const char* unit, std::optional<double> value) {
        rows.push_back({QString::fromLatin1(figure), QString(), value, QString::fromLatin1(unit)});
    };
    using F = const ChannelFigures&;
    perChannel("level", "dBFS", [](F f) { return f.levelDbfs; });
    pair("balance L-R", "dB", r.balanceDb);
    // THD appears twice, in dB and in %. The figure name is the same for both, so only the unit
    // keeps the two apart when rows are merged.
    perChannel("THD", "dB", [](F f) { return f.thdDb; });
    perChannel("THD", "%", [](F f) { return f.thdPercent; });
    perChannel("THD+N", "dB", [](F f) { return f.thdnDb; });
    perChannel("THD+N", "%", [](F f) { return f.thdnPercent; });
    // The array starts at the second harmonic, hence the offset: harmonic 2 reads index 0 and
    // harmonic 10 reads index 8, so it needs nine entries.
    for (int h = 2; h <= 10; ++h)
        for (int c = 0; c < 2; ++c)
            rows.push_back({QStringLiteral("harmonic %1").arg(h), ChannelName[c],
                            r.channel[c].harmonicDb[h - 2], QStringLiteral("dB")});
    perChannel("noise level", "dBFS", [](F f) { return f.noiseDbfs; });
    perChannel("noise level A-weighted", "dBFS(A)", [](F f) { return f.noiseADbfs; });
    perChannel("dynamic range", "dB(A)", [](F f) { return f.dynamicRangeDb; });
    perChannel("THD+N at -60 dBFS A-weighted", "dB", [](F f) { return f.thdnLowADb; });
    perChannel("response min 20 Hz-20 kHz", "dB", [](F f) { return f.responseMinDb; });
    perChannel("response max 20 Hz-20 kHz", "dB", [](F f) { return f.responseMaxDb; });
    for (int c = 0; c < 2; ++c)
        rows.push_back({QStringLiteral("-3 dB low"), ChannelName[c], r.channel[c].lowCornerHz,
                        QStringLiteral("Hz")});
    for (int c = 0; c < 2; ++c)
        rows.push_back({QStringLiteral("-3 dB high"), ChannelName[c], r.channel[c].highCornerHz,
                        QStringLiteral("Hz")});
    perChannel("IMD SMPTE", "dB", [](F f) { return f.smpteDb; });
    perChannel("IMD SMPTE", "%", [](F f) { return f.smptePercent; });
    perChannel("IMD CCIF", "dB", [](F f) { return f.ccifDb; });
    perChannel("IMD CCIF", "%", [](F f) { return f.ccifPercent; });
    // Crosstalk is stored with the channel that receives it, so L->R is read from channel 1 and
    // R->L from channel 0. L->R goes first because the first row of a pair fills the first table
    // column.
    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("crosstalk %1 Hz").arg(CrosstalkFrequenciesHz[k]);
        rows.push_back({name, QStringLiteral("L->R"), r.channel[1].crosstalkDb[k], "dB"});
        rows.push_back({name, QStringLiteral("R->L"), r.channel[0].crosstalkDb[k], "dB"});
    }
    pair("latency", "frames", static_cast<double>(r.latencyFrames));
    pair("latency", "ms", r.latencyMs);
    pair("clock drift", "ppm", r.driftPpm);
    // Flags travel as 1 or 0 so that they fit the numeric rows. On a failed run they end up empty
    // too, because the reset below runs after the last row was added.
    pair("clipping", "flag", r.clipping.raised ? 1.0 : 0.0);
    pair("dropout", "flag", r.dropout.raised ? 1.0 : 0.0);
    pair("sample-rate conversion", "flag", r.resampling.raised ? 1.0 : 0.0);
    // A failed run measured nothing: its table names the figures but holds
    // no values, so no zero can be read as a level or a distortion.
    if (!r.ok)
        for (FigureRow& row : rows) row.value.reset();
    return rows;
}

// Takes the figures from the same rows as the CSV and the table, but unrounded: silence stays the
// number it was measured as instead of becoming a word.
QJsonObject ReportJson(const ReportResults& r) {
    QJsonObject settings{{"rate_hz", r.settings.rate},
                         {"level_dbfs", r.settings.levelDbfs},
                         {"format", SampleFormatName(r.format)},
                         {"source", r.source}};
    // The gap is written only when the clocks are tied; a reader must expect the key to be absent
    // otherwise.
    if (r.clockTied) settings.insert("stream_start_gap_ms", r.startGapMs);
    QJsonArray figures;
    for (const FigureRow& row : ReportFigureRows(r)) {
        QJsonObject item{{"figure", row.figure}, {"unit", row.unit}};
        // Figures of the whole run, such as latency, carry no channel key at all rather than an
        // empty one.
        if (!row.channel.isEmpty()) item.insert("channel", row.channel);
        // A default QJsonValue is null, so the value key is present even for a figure without a
        // number, and a missing measurement cannot be mistaken for 0.
        item.insert("value", row.value ? QJsonValue(*row.value) : QJsonValue());
        figures.append(item);
    }
    QJsonObject health;
    // The text is written whether or not the flag is raised, so readers must go by "raised".
    auto flag = [](const HealthFlag& f) {
        return QJsonObject{{"raised", f.raised}, {"text", f.text}};
    };
    health.insert("clipping", flag(r.clipping));
    health.insert("dropout", flag(r.dropout));
    health.insert("sample_rate_conversion", flag(r.resampling));
    // What the audio system said before the run it would convert.
    health.insert("server_conversion", r.serverConversion);
    QJsonArray methods;
    for (const AnalysisNote& n : r.notes)
        methods.append(QJsonObject{{"figures", n.figures},
                                   {"method", n.method},
                                   {"fft_length", static_cast<double>(n.length)},
                                   {"seconds", n.seconds}});
    // One flat list holds both curves, the left points first; each point names its channel, so the
    // list can be split again.
    QJsonArray response;
    for (int c = 0; c < 2; ++c)
        for (const CurvePoint& p : r.channel[c].response)
            response.append(QJsonObject{{"channel", ChannelName[c]}, {"hz", p.hz}, {"db", p.db}});
    QJsonObject root{{"ok", r.ok},       {"settings", settings}, {"figures", figures},
                     {"health", health}, {"methods", methods},   {"response", response}};
    // Present only on a failed run, so the key appears exactly when "ok" is false.
    if (!r.ok) root.insert("failure", r.failure);
    return root;
}

// One line per row, flags included. A figure without a value leaves its field empty between two
// separators, so the columns stay in place.
QString ReportCsv(const ReportResults& r) {
    const QChar sep = ListSeparator;
    // A single arg call replaces all three %1 marks, giving the heading the same separator as the
    // lines below it.
    QString text = QStringLiteral("figure%1channel%1value%1unit\r\n").arg(sep);
    for (const FigureRow& row : ReportFigureRows(r))
        text +=
            row.figure + sep + row.channel + sep +
            (row.value ? FixedText(*row.value, row.unit == "frames" || row.unit == "flag" ? 0 : 4)
                       : QString()) +
            sep + row.unit + QStringLiteral("\r\n");
    return text;
}

namespace {}  // namespace

// Folds two channel rows into one line: "level" left at index 0 and right at index 1 become one
// line, and the loop goes on at index 2 with the balance. A channel row whose partner does not
// follow directly gives no line, so a new per-channel figure must be added as a pair.
std::vector<ReportTableLine> ReportTableLines(const ReportResults& r) {
    std::vector<ReportTableLine> lines;
    const auto rows = ReportFigureRows(r);
    for (size_t i = 0; i < rows.size(); ++i) {
        const FigureRow& row = rows[i];
        // Frames and Hz are shown as whole numbers, percentages with 4 decimals because small
        // distortion would vanish at 2, and the rest with 2.
        const int decimals = row.unit == QLatin1String("frames") || row.unit == "flag" ? 0
                             : row.unit == "%"                                         ? 4
                             : row.unit == "Hz"                                        ? 0
                                                                                       : 2;
        // Flags have no place among the measured values; HealthTexts puts them into words instead.
        if (row.unit == "flag") continue;
        // A figure of the whole run sits in the first column and leaves the second one empty.
        if (row.channel.isEmpty()) {
            lines.push_back({row.figure, Number(row.value, decimals), QString(), row.unit});
        } else if (i + 1 < rows.size() && rows[i + 1].figure == row.figure &&
                   rows[i + 1].unit == row.unit) {
            // The column heads say left and right, which does not fit crosstalk, so the label
            // itself states which direction stands in which column.
            QString figure = row.figure;
            if (row.channel == QLatin1String("L->R")) figure += QStringLiteral(" (L->R, R->L)");
            lines.push_back({figure, Number(row.value, decimals),
                             Number(rows[i + 1].value, decimals), row.unit});
            // Steps over the second row of the pair, whose value is already in this line.
            ++i;
        }
    }
    return lines;
}

namespace {

// Raised flags come first, in a fixed order. The all-clear line is decided before the audio
// system's remark is added, so both can appear together: the remark tells of the time before the
// run, not of a finding in it.
QStringList HealthTexts(const ReportResults& r) {
    QStringList texts;
    for (const HealthFlag* f : {&r.clipping, &r.dropout, &r.resampling})
        if (f->raised) texts << f->text;
    if (texts.isEmpty())
        texts << QStringLiteral("Health: no clipping, no dropout, no sample-rate conversion.");
    if (!r.serverConversion.isEmpty())
        texts << QStringLiteral("Before the run the audio system said: ") + r.serverConversion +
                     QLatin1Char('.');
    return texts;
}

}  // namespace

// A failed run gives one line with the reason and no table. Otherwise the heading, the table lines
// and the health texts follow in that order, each ending in a newline.
QString ReportSummary(const ReportResults& r) {
    if (!r.ok) return QStringLiteral("The report failed: ") + r.failure + QLatin1Char('\n');
    QString text = QStringLiteral("Loopback report: %1 Hz, %2, level %3 dBFS\n")
                       .arg(r.settings.rate)
                       .arg(SampleFormatName(r.format))
                       .arg(r.settings.levelDbfs);
    // A negative width pads on the right and a positive one on the left, so names align left and
    // numbers align right. The rows below must use the same widths; longer text is not cut but
    // pushes its line out of step.
    text += QStringLiteral("%1 %2 %3  %4\n")
                .arg(QStringLiteral("figure"), -40)
                .arg(QStringLiteral("left"), 10)
                .arg(QStringLiteral("right"), 10)
                .arg(QStringLiteral("unit"));
    for (const ReportTableLine& l : ReportTableLines(r))
        text += QStringLiteral("%1 %2 %3  %4\n")
                    .arg(l.figure, -40)
                    .arg(l.first, 10)
                    .arg(l.second, 10)
                    .arg(l.unit);
    for (const QString& h : HealthTexts(r)) text += h + QLatin1Char('\n');
    return text;
}

// The order is binding: ReportPictures takes the names by index. WriteReportFolder also uses this
// list to find the plots of an earlier run.
QStringList ReportPlotFileNames() {
    return {QStringLiteral("response.png"), QStringLiteral("thdn_spectrum.png"),
            QStringLiteral("noise_spectrum.png"), QStringLiteral("imd_smpte.png"),
            QStringLiteral("imd_ccif.png")};
}

std::vector<NamedPicture> ReportPictures(const ReportResults& r) {
    std::vector<NamedPicture> pictures;
    const QStringList names = ReportPlotFileNames();
    // The number of pictures so far is the index of the next name: the first call gets index 0,
    // "response.png". A further add call needs a further name in the list, or the index runs past
    // its end.
    auto add = [&](const QString& caption, const QImage& image) {
        QByteArray png;
        QBuffer buffer(&png);
        // The image is encoded in memory, so the same bytes can be embedded in the page and
        // written as a file. The buffer must be open before saving, and the format is named
        // because there is no file name to tell it.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pictures.push_back({names[static_cast<qsizetype>(pictures.size())], caption, png});
    };
    // In the order of the names.
    add(QStringLiteral("Frequency response"), DrawResponsePlot(r));
    add(r.toneSpectrum.title, DrawSpectrumPlot(r.toneSpectrum));
    add(r.noiseSpectrum.title, DrawSpectrumPlot(r.noiseSpectrum));
    add(r.smpteSpectrum.title, DrawSpectrumPlot(r.smpteSpectrum));
    add(r.ccifSpectrum.title, DrawSpectrumPlot(r.ccifSpectrum));
    return pictures;
}

// Builds the page from the pictures passed in, without drawing or reading files itself.
QString ReportHtml(const ReportResults& r, const std::vector<NamedPicture>& pictures) {
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tonalyx loopback "
        "report</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:"
        "collapse}td,th{border:1px solid #bbb;padding:2px 8px}td.n{text-align:right}"
        ".flag{color:#b00000;font-weight:bold}</style></head><body>\n");
    // The source is filled in last, so a percent mark inside it cannot be taken for a placeholder
    // by a later arg call.
    html +=
        QStringLiteral("<h1>Loopback report</h1>\n<p>%1 Hz, %2, level %3 dBFS. Source: %4</p>\n")
            .arg(r.settings.rate)
            .arg(SampleFormatName(r.format))
            .arg(r.settings.levelDbfs)
            .arg(Escape(r.source));
    // The page ends after the reason; table, plots and methods are left out, and the closing tags
    // are added here because the normal end is not reached.
    if (!r.ok) {
        html +=
            QStringLiteral("<p class=\"flag\">The report failed: %1</p>\n").arg(Escape(r.failure));
        return html + QStringLiteral("</body></html>\n");
    }
    // Healthy() speaks for the run as a whole, so the lines are all marked or all plain. Both
    // arguments go into one arg call, which keeps a percent mark in the text from being replaced.
    for (const QString& h : HealthTexts(r))
        html += QStringLiteral("<p class=\"%1\">%2</p>\n")
                    .arg(r.Healthy() ? QString() : QStringLiteral("flag"), Escape(h));
    html += QStringLiteral(
        "<table>\n<tr><th>figure</th><th>left</th><th>right</th><th>unit</th></tr>\n");
    // The two values come from Number or are empty, so they need no escaping; the figure does,
    // since a crosstalk label contains "L->R".
    for (const ReportTableLine& l : ReportTableLines(r))
        html += QStringLiteral(
                    "<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td>"
                    "<td>%4</td></tr>\n")
                    .arg(Escape(l.figure), l.first, l.second, Escape(l.unit));
    html += QStringLiteral("</table>\n<h2>Plots</h2>\n");
    // The PNG data sits in the page as base64, so the page shows its plots even when it is moved
    // away from the folder.
    for (const NamedPicture& p : pictures)
        html += QStringLiteral(
                    "<figure><img alt=\"%1\" src=\"data:image/png;base64,%2\">"
                    "<figcaption>%1</figcaption></figure>\n")
                    .arg(Escape(p.caption), QString::fromLatin1(p.png.toBase64()));
    html += QStringLiteral(
        "<h2>How each figure was measured</h2>\n<table>\n<tr><th>figures</th>"
        "<th>method</th><th>FFT length</th><th>seconds</th></tr>\n");
    for (const AnalysisNote& n : r.notes)
        html += QStringLiteral(
                    "<tr><td>%1</td><td>%2</td><td class=\"n\">%3</td><td "
                    "class=\"n\">%4</td></tr>\n")
                    .arg(Escape(n.figures), Escape(n.method))
                    .arg(n.length)
                    .arg(n.seconds, 0, 'f', 3);
    return html + QStringLiteral("</table>\n</body></html>\n");
}

// Stops at the first failure and returns false with the reason in error, which must point to a
// string; on success error is left untouched. Files written before the failure stay in the folder.
bool WriteReportFolder(const QString& folder, const ReportResults& r, QString* error) {
    // An existing folder counts as success, so a report can be written over an earlier one.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QDir dir(folder);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        // QSaveFile writes to a temporary file and puts it in place only on commit. A failed open
        // or a short write returns before that, so an earlier file of the same name stays whole.
        QSaveFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit()) {
            *error =
                QStringLiteral("cannot write %1: %2").arg(dir.filePath(name), file.errorString());
            return false;
        }
        return true;
    };
    // A failed run has nothing to plot; plots an earlier run left in the
    // folder would pass for this run's, so they go.
    const auto pictures = r.ok ? ReportPictures(r) : std::vector<NamedPicture>{};
    // This runs before the first write, so a plot that cannot be removed stops the call while the
    // earlier report files are still unchanged. Only the names in the list are touched, and those
    // not present are skipped.
    if (!r.ok)
        for (const QString& name : ReportPlotFileNames())
            if (dir.exists(name) && !QFile::remove(dir.filePath(name))) {
                *error = QStringLiteral("cannot remove the earlier plot %1").arg(dir.filePath(name));
                return false;
            }
    if (!write(QStringLiteral("report.json"), QJsonDocument(ReportJson(r)).toJson())) return false;
    if (!write(QStringLiteral("report.csv"), ReportCsv(r).toUtf8())) return false;
    if (!write(QStringLiteral("report.html"), ReportHtml(r, pictures).toUtf8())) return false;
    // The loop does nothing on a failed run, because its picture list is empty.
    for (const NamedPicture& p : pictures)
        if (!write(p.fileName, p.png)) return false;
    return true;
}
