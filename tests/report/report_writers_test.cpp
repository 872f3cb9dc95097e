// The report folder: report.json valid against docs/report-schema.json (for
// a run with events and findings, and for a failed run), with the stable keys;
// report.csv read back under a decimal point and a decimal comma; a
// self-contained page with the verdict first, the run's particulars, the
// plots and the methods; the plots drawn at twice their size with both
// channels told apart.
#include "core/number_format.h"
#include "core/engine.h"
#include "report/report_analysis.h"
#include "report/report_compare.h"
#include "report/report_limits.h"
#include "report/report_plots.h"
#include "report/report_repeat.h"
#include "report/report_writers.h"
#include "report/sequence_wave.h"
#include "synthetic_path.h"
#include "support/test_engine.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tonalyx::report;

namespace {

const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

// A run with a little of everything: harmonics, a low-pass, noise that hides
// the crosstalk, one dropped frame in the tone, and the run's particulars.
const ReportResults& Results() {
    static const ReportResults results = [] {
        SyntheticPath path{
            .delay = 441, .h2Db = -80, .crosstalkDb = -140, .noiseDbfs = -100, .lowpassHz = 15000};
        path.faults = {{TimeFault::Drop, 441 + Layout().segments[1].windowStart + 5000}};
        ReportResults r =
            AnalyseRecording(Layout(), RenderThroughPath(Layout(), path),
                             {SampleFormat::S16, SampleFormat::F32, true, Weighting::A});
        r.source = QStringLiteral("synthetic <path>");
        r.run.date =
            QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07+01:00"), Qt::ISODate);
        r.run.host = QStringLiteral("bench-host");
        r.run.playback = {QStringLiteral("Out & about"), QStringLiteral("virtual")};
        r.run.recording = {QStringLiteral("In"), QStringLiteral("virtual")};
        return r;
    }();
    return results;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Validates `json` against the schema with Python's jsonschema; the
// validator's message when it fails.
QString SchemaErrors(const QString& json) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, jsonschema\n"
                                 "schema = json.load(open(sys.argv[1]))\n"
                                 "jsonschema.Draft202012Validator.check_schema(schema)\n"
                                 "jsonschema.validate(json.load(open(sys.argv[2])), schema,\n"
                                 "    cls=jsonschema.Draft202012Validator)\n"),
                  QStringLiteral(TONALYX_SOURCE_DIR "/docs/report-schema.json"), json});
    if (!python.waitForFinished(60000)) return QStringLiteral("python3 did not finish");
    if (python.exitCode() == 0) return {};
    return QString::fromUtf8(python.readAllStandardError()).right(600);
}

// The fields of one CSV line, quotes taken off.
QStringList CsvFields(const QString& line, QChar separator) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += ch, ++i;
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                field += ch;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == separator) {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    return fields << field;
}

}  // namespace

TEST(ReportWriters, JsonFollowsTheSchemaWithTheStableKeys) {
    ASSERT_TRUE(Results().measured);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(WriteReportFolder(dir.path(), Results(), &error)) << error.toStdString();
    const QString path = dir.filePath(QStringLiteral("report.json"));
    EXPECT_EQ(SchemaErrors(path), QString());

    const QJsonObject json = QJsonDocument::fromJson(ReadAll(path)).object();
    EXPECT_EQ(json["schema_version"].toInt(), 2);
    EXPECT_EQ(json["program"]["name"].toString(), "tonalyx");
    EXPECT_EQ(json["run"]["date"].toString(), "2025-03-04T05:06:07+01:00");
    EXPECT_EQ(json["run"]["playback"]["audio_system"].toString(), "virtual");
    EXPECT_EQ(json["run"]["weighting"].toString(), "a");
    EXPECT_EQ(json["verdict"].toString(), "fail");
    EXPECT_FALSE(json["ok"].toBool());
    QSet<QString> keys;
    bool sawUpperBound = false;
    for (const QJsonValue& v : json["figures"].toArray()) {
        const QJsonObject f = v.toObject();
        keys << f["key"].toString();
        if (f["key"] == "crosstalk_1k" && f["bound"] == "upper") sawUpperBound = true;
        if (f["key"] == "harmonic_2" && f["channel"] == "left") {
            EXPECT_NEAR(f["value"].toDouble(), -81.0, 0.5);  // -80 at full scale, less 1 dB
        }
        if (f["key"] == "latency_frames") {
            EXPECT_NEAR(f["value"].toDouble(), 441.0, 0.5);
        }
    }
    for (const char* key : {"level",         "balance",        "thd",
                            "thd_n",         "noise",          "noise_weighted",
                            "dynamic_range", "response_min",   "response_max",
                            "corner_low_hz", "corner_high_hz", "imd_smpte",
                            "imd_ccif_d2",   "imd_ccif_d3",    "crosstalk_100",
                            "crosstalk_1k",  "crosstalk_10k",  "latency_frames",
                            "latency_ms",    "drift_ppm"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(sawUpperBound);
    const QJsonArray dropouts = json["health"]["dropouts"].toArray();
    ASSERT_EQ(dropouts.size(), 1);
    EXPECT_EQ(dropouts[0]["kind"].toString(), "drop");
    EXPECT_EQ(dropouts[0]["frames"].toInt(), 1);
    EXPECT_EQ(dropouts[0]["channel"].toString(), "both");
    EXPECT_TRUE(json["health"]["dropout"]["raised"].toBool());  // the version 1 flag
    EXPECT_FALSE(json["health"]["bit_exact"]["checked"].toBool());
    EXPECT_EQ(json["methods"].toArray().size(), static_cast<int>(Results().notes.size()));

    // The schema does hold: a report of another version, or a figure with a
    // bound it does not know, is refused.
    QJsonObject wrong = json;
    wrong["schema_version"] = 3;
    QFile file(dir.filePath(QStringLiteral("wrong.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(wrong).toJson());
    file.close();
    EXPECT_TRUE(SchemaErrors(file.fileName()).contains(QStringLiteral("schema_version")));
}

// Nothing measured: the figures are named with no value, the reason is in
// all three files, and no plot of an earlier run stays behind.
TEST(ReportWriters, FailedRunFollowsTheSchemaAndLeavesNoValuesAndNoEarlierPlots) {
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(WriteReportFolder(dir.path(), Results(), &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("response.png"))));

    ReportResults failed;
    failed.failure = QStringLiteral("The recording lost a block.");
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    ASSERT_TRUE(WriteReportFolder(dir.path(), failed, &error)) << error.toStdString();
    EXPECT_EQ(SchemaErrors(dir.filePath(QStringLiteral("report.json"))), QString());
    const QJsonObject json =
        QJsonDocument::fromJson(ReadAll(dir.filePath(QStringLiteral("report.json")))).object();
    EXPECT_FALSE(json["ok"].toBool());
    EXPECT_EQ(json["verdict"].toString(), "fail");
    EXPECT_EQ(json["failure"].toString(), failed.failure);
    for (const QJsonValue& v : json["figures"].toArray())
        EXPECT_TRUE(v.toObject()["value"].isNull()) << v.toObject()["key"].toString().toStdString();
    const QStringList lines = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("report.csv"))))
                                  .split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("level,level,left,,dBFS,,")))
        << lines.join('|').toStdString();
    for (const QString& name : ReportPlotFileNames())
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("report.html"))))
                    .contains(QStringLiteral("The report failed: The recording lost a block.")));
}

// report.csv with a decimal point and with a decimal comma: every line
// splits into its seven fields and every value reads back as the figure.
TEST(ReportWriters, CsvReadsBackUnderEitherDecimalSeparator) {
    const std::vector<FigureRow> rows = ReportFigureRows(Results());
    for (QChar decimal : {QLatin1Char('.'), QLatin1Char(',')}) {
        SetDecimalSeparator(TestEngine(), decimal);
        const QChar separator = decimal == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
        // The results are written with the separators of the engine that ran them.
        ReportResults results = Results();
        results.numbers = NumberFormatOf(TestEngine());
        const QStringList lines =
            ReportCsv(results).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The header, a line per figure and, for this failed run, the reason.
        ASSERT_FALSE(Results().ok);
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(rows.size()) + 2);
        const QStringList failure = CsvFields(lines.last(), separator);
        ASSERT_EQ(failure.size(), 7) << lines.last().toStdString();
        EXPECT_EQ(failure[0], QStringLiteral("failure"));
        EXPECT_EQ(failure[1], Results().failure);
        EXPECT_EQ(CsvFields(lines[0], separator), QStringList({"key", "label", "channel", "value",
                                                               "unit", "bound", "uncertainty_db"}));
        for (size_t i = 0; i < rows.size(); ++i) {
            const QStringList f = CsvFields(lines[static_cast<qsizetype>(i) + 1], separator);
            ASSERT_EQ(f.size(), 7) << lines[static_cast<qsizetype>(i) + 1].toStdString();
            EXPECT_EQ(f[0], rows[i].key);
            EXPECT_EQ(f[1], rows[i].label);
            EXPECT_EQ(f[2], rows[i].channel);
            EXPECT_EQ(f[4], rows[i].unit);
            EXPECT_EQ(f[5], BoundName(rows[i].bound));
            if (!rows[i].value) {
                EXPECT_TRUE(f[3].isEmpty());
                continue;
            }
            QString number = f[3];
            number.replace(decimal, QLatin1Char('.'));
            bool ok = false;
            const double value = number.toDouble(&ok);
            ASSERT_TRUE(ok) << f[3].toStdString();
            EXPECT_NEAR(value, *rows[i].value, 1e-4 * std::max(1.0, std::abs(*rows[i].value)))
                << rows[i].key.toStdString();
        }
    }
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
}

TEST(ReportWriters, PageLeadsWithTheVerdictAndNamesTheRunItsMethodsAndStandards) {
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    const QString html = ReportHtml(Results(), ReportPictures(Results()));
    const qsizetype verdict = html.indexOf(QStringLiteral("class=\"verdict fail\""));
    ASSERT_GE(verdict, 0);
    EXPECT_LT(verdict, html.indexOf(QStringLiteral("<h2>Figures")));
    EXPECT_GT(html.indexOf(QStringLiteral("1 frame lost"), verdict), verdict);
    for (const char* text :
         {"2025-03-04 05:06:07", "bench-host", "Out &amp; about (virtual)",
          "synthetic &lt;path&gt;", "TPDF dither", "A-weighted", "SMPTE RP120, DIN 45403",
          "IEC 60268-3", "AES17", "IEC 61672", "Events in the path"})
        EXPECT_TRUE(html.contains(QLatin1String(text))) << text;
    EXPECT_TRUE(html.contains(QStringLiteral("Tonalyx ") + ReportProgramVersion()));
    EXPECT_EQ(html.count(QStringLiteral("data:image/png;base64,")), 5);
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.contains(QStringLiteral("src=\"http")));
    // No number reads "-0.00": a value that rounds to zero has no sign.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral(">-0\\.0*<"))));
    EXPECT_FALSE(html.contains(QStringLiteral("-0.00")));
}

// The plots: twice the page's size, the frequency axis to half the rate,
// both channels drawn (the left solid, the right dashed, in two colours).
TEST(ReportWriters, PlotsAreSharpAndShowBothChannelsToHalfTheRate) {
    const QImage response = DrawResponsePlot(Results());
    EXPECT_EQ(response.size(),
              QSize(ReportPlotWidth * ReportPlotScale, ReportPlotHeight * ReportPlotScale));
    const QImage spectrum = DrawSpectrumPlot(Results().toneSpectrum, 44100, QLatin1Char('.'));
    int left = 0, right = 0;
    for (int y = 0; y < spectrum.height(); ++y)
        for (int x = 0; x < spectrum.width(); ++x) {
            const QRgb p = spectrum.pixel(x, y);
            if (qRed(p) < 40 && qGreen(p) > 90 && qGreen(p) < 140 && qBlue(p) > 150) ++left;
            if (qRed(p) > 190 && qGreen(p) > 70 && qGreen(p) < 120 && qBlue(p) < 40) ++right;
        }
    EXPECT_GT(left, 2000);
    EXPECT_GT(right, 1000);
    // The curve goes on past 20 kHz, to 22.05 kHz, and reads true dBFS: the
    // tone's peak is the tone's level (the window's gain put right).
    const std::vector<CurvePoint>& points = Results().toneSpectrum.channel[0];
    EXPECT_GT(points.back().hz, 21900.0);
    double peak = -400.0;
    for (const CurvePoint& p : points) peak = std::max(peak, p.db);
    EXPECT_NEAR(peak, Results().channel[0].levelDbfs, 0.1);
}

// WAVE files beyond 16-bit stereo take the extensible header, whatever the
// number of channels; the samples go out exact.
TEST(ReportWriters, WaveFilesBeyondSixteenBitStereoAreExtensible) {
    QTemporaryDir dir;
    const std::vector<double> ramp = {0.0, 0.25, -0.5, 32767.0 / 32768.0};
    const std::vector<std::span<const double>> four(4, ramp), two(2, ramp);
    struct Case {
        const std::vector<std::span<const double>>* channels;
        SampleFormat format;
        int tag;
    };
    for (const Case& c :
         {Case{&two, SampleFormat::S16, 1}, Case{&four, SampleFormat::S16, 0xFFFE},
          Case{&two, SampleFormat::S24, 0xFFFE}, Case{&two, SampleFormat::F32, 0xFFFE}}) {
        const QString path = dir.filePath(QStringLiteral("x.wav"));
        QString error;
        ASSERT_TRUE(WriteWave(path, *c.channels, 48000, c.format, &error)) << error.toStdString();
        const QByteArray bytes = ReadAll(path);
        const qsizetype fmt = bytes.indexOf("fmt ");
        ASSERT_GE(fmt, 0);
        const int tag = static_cast<uint8_t>(bytes[fmt + 8]) | static_cast<uint8_t>(bytes[fmt + 9])
                                                                   << 8;
        EXPECT_EQ(tag, c.tag) << SampleFormatName(c.format).toStdString() << " "
                              << c.channels->size();
        EXPECT_EQ(static_cast<size_t>(bytes[fmt + 10]), c.channels->size());
    }
}

// Limits, a baseline and repeats in all three files: report.json still valid
// against the schema, each figure with its verdict, baseline and statistics,
// the failed limit with by how much; the CSV's extra columns; the page's
// checks and the baseline drawn in the response plot.
TEST(ReportWriters, ChecksGoIntoEveryFileAndTheJsonStaysValid) {
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    ReportResults baseline = Results();
    baseline.channel[0].response = {{100.0, 0.0}, {1000.0, 0.0}, {10000.0, 0.0}};
    // The fixture's run failed on its dropped frame; here it stands for two
    // runs that did not, so the statistics have runs to count.
    ReportResults good = Results();
    good.ok = true;
    ReportResults r = CombineRepeatedRuns({good, good});
    Baseline base;
    QString error;
    ASSERT_TRUE(BaselineFromJson(ReportJson(baseline), QStringLiteral("base.json"), &base, &error));
    CompareWithBaseline(base, 0.5, &r);
    LimitSet limits;
    ASSERT_TRUE(ParseLimits(QStringLiteral("[[limit]]\nkey = \"harmonic_2\"\nchannel = \"left\"\n"
                                           "max = -90\n[[limit]]\nkey = \"level\"\nmax = 0\n"),
                            QStringLiteral("limits.toml"), &limits, &error))
        << error.toStdString();
    ApplyLimits(limits, &r);

    QTemporaryDir dir;
    ASSERT_TRUE(WriteReportFolder(dir.path(), r, &error)) << error.toStdString();
    const QString path = dir.filePath(QStringLiteral("report.json"));
    EXPECT_EQ(SchemaErrors(path), QString());
    const QJsonObject json = QJsonDocument::fromJson(ReadAll(path)).object();
    // Held by the mean and by the worst run (the two runs are alike).
    ASSERT_EQ(json["limits_failed"].toArray().size(), 2);
    const QJsonObject failed = json["limits_failed"][0].toObject();
    EXPECT_EQ(failed["key"].toString(), "harmonic_2");
    EXPECT_EQ(failed["over"].toString(), "mean");
    EXPECT_EQ(json["limits_failed"][1]["over"].toString(), "worst run");
    EXPECT_NEAR(failed["by"].toDouble(), failed["value"].toDouble() + 90.0, 1e-9);
    EXPECT_EQ(failed["line"].toInt(), 1);
    EXPECT_EQ(json["repeat"]["runs"].toInt(), 2);
    EXPECT_EQ(json["baseline"]["file"].toString(), "base.json");
    int verdicts = 0;
    for (const QJsonValue& v : json["figures"].toArray()) {
        const QJsonObject f = v.toObject();
        if (f["key"] == "harmonic_2" && f["channel"] == "left") {
            EXPECT_EQ(f["verdict"], "fail");
        }
        if (f["key"] == "level") {
            EXPECT_EQ(f["verdict"], "pass");
            EXPECT_EQ(f["statistics"]["runs"].toInt(), 2);
            EXPECT_EQ(f["statistics"]["std_dev"].toDouble(), 0.0);
            EXPECT_EQ(f["baseline"]["difference"].toDouble(), 0.0);
        }
        if (!f["verdict"].isNull()) ++verdicts;
    }
    EXPECT_GT(verdicts, 3);

    const QStringList lines = ReportCsv(r).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(CsvFields(lines[0], QLatin1Char(',')),
              QStringList({"key", "label", "channel", "value", "unit", "bound", "uncertainty_db",
                           "verdict", "baseline", "difference", "min", "max", "std_dev", "runs"}));
    for (const QString& line : lines) EXPECT_EQ(CsvFields(line, QLatin1Char(',')).size(), 14);

    const QString html = ReportHtml(r, {});
    for (const char* text :
         {"<h2>Checks</h2>", "2 limits from limits.toml", "Compared with base.json",
          "2 runs, 0 failed", "<tr class=\"fail\"><td>harmonic 2</td>"})
        EXPECT_TRUE(html.contains(QLatin1String(text))) << text;
    EXPECT_LT(html.indexOf(QStringLiteral("Limit failed: harmonic_2 left")),
              html.indexOf(QStringLiteral("<h2>Figures")));  // in the verdict card

    // The baseline's curve is drawn: the response plot differs from one without it.
    ReportResults plain = r;
    plain.checks.baselineResponse[0].clear();
    plain.checks.baselineResponse[1].clear();
    EXPECT_NE(DrawResponsePlot(r), DrawResponsePlot(plain));
}

// A report on chosen channels: the JSON (with its matrix) valid against the
// schema, a CSV line per channel and per ordered pair, a limit held on one
// pair, the page with the matrix as a table and as a heat map.
TEST(ReportWriters, ChosenChannelsGoIntoEveryFileWithTheirMatrix) {
    SequenceSettings settings;
    settings.channels = 3;
    const SequenceLayout layout = MakeSequenceLayout(settings);
    ChannelSignal capture = PlayedChannels(layout, SampleFormat::S16, true);
    // ch2 hears 1/1000 (-60 dB) of ch1.
    for (size_t n = 0; n < capture.channels[0].size(); ++n)
        capture.channels[1][n] += 1e-3 * capture.channels[0][n];
    const QStringList names{"ch1", "ch2", "ch5"};
    ReportResults r = AnalyseChannels(layout, capture, names, {});
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    LimitSet limits;
    QString error;
    ASSERT_TRUE(ParseLimits(QStringLiteral("[[limit]]\nkey = \"crosstalk_1k\"\nchannel = "
                                           "\"ch1_to_ch2\"\nmax = -65.0\n"),
                            QStringLiteral("limits.toml"), &limits, &error, names))
        << error.toStdString();
    ApplyLimits(limits, &r);
    ASSERT_EQ(r.checks.limitsFailed.size(), 1u);
    EXPECT_EQ(r.checks.limitsFailed.front().channel, "ch1_to_ch2");
    EXPECT_NEAR(*r.checks.limitsFailed.front().value, -60.0, 0.05);
    // The stereo report's names are no channel of this one.
    EXPECT_FALSE(
        ParseLimits(QStringLiteral("[[limit]]\nkey = \"thd\"\nchannel = \"left\"\nmax = -60.0\n"),
                    QStringLiteral("limits.toml"), &limits, &error, names));
    EXPECT_EQ(error.toStdString(),
              "limits.toml:3: thd has no channel 'left' (it has all, ch1, ch2, ch5)");

    QTemporaryDir dir;
    ASSERT_TRUE(WriteReportFolder(dir.path(), r, &error)) << error.toStdString();
    EXPECT_EQ(SchemaErrors(dir.filePath(QStringLiteral("report.json"))), QString());
    const QJsonObject json =
        QJsonDocument::fromJson(ReadAll(dir.filePath(QStringLiteral("report.json")))).object();
    EXPECT_EQ(json["run"].toObject()["channels"].toArray().size(), 3);
    const QJsonArray at1k = json["crosstalk_matrix"].toObject()["db"].toArray()[1].toArray();
    EXPECT_NEAR(at1k[0].toArray()[1].toDouble(), -60.0, 0.05);

    const QString csv = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("report.csv"))));
    QStringList pairs;
    for (const QString& line : csv.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("crosstalk_10k")))  // the locale's separator follows
            pairs << CsvFields(line, line.at(13)).value(2);
    EXPECT_EQ(pairs, (QStringList{"ch1_to_ch2", "ch1_to_ch5", "ch2_to_ch1", "ch2_to_ch5",
                                  "ch5_to_ch1", "ch5_to_ch2"}));

    const QString page = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("report.html"))));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Crosstalk matrix</h2>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<th>ch5</th>")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("crosstalk_matrix.png"))));
    const QImage map(dir.filePath(QStringLiteral("crosstalk_matrix.png")));
    ASSERT_FALSE(map.isNull());
    // The diagonal is blank (white), the cell of the -60 dB pair coloured.
    const double cell = 460.0 / 3 * ReportPlotScale;
    const auto at = [&](int row, int column) {
        return map.pixelColor(
            static_cast<int>((70 + 0.5 * 460.0 / 3) * ReportPlotScale + column * cell + 8),
            static_cast<int>((60 + 0.5 * 460.0 / 3) * ReportPlotScale + row * cell + 8));
    };
    EXPECT_EQ(at(1, 1), QColor(Qt::white));
    EXPECT_NE(at(0, 1), QColor(Qt::white));
    EXPECT_NE(at(0, 1), at(1, 0)) << "-60 dB and silence look alike";
}
