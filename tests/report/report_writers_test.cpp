// The report folder: JSON with every figure and its unit, CSV with the
// locale's separators, a self-contained HTML page and the PNG plots.
#include "report/report_writers.h"
#include "core/number_format.h"
#include "report/report_analysis.h"
#include "report/report_plots.h"
#include "synthetic_path.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const ReportResults& Results() {
    static const ReportResults results = [] {
        const SequenceLayout layout = MakeSequenceLayout({});
        ReportResults r = AnalyseRecording(
            layout, RenderThroughPath(layout, {.delay = 441, .h2Db = -80, .lowpassHz = 15000}),
            SampleFormat::F32);
        r.source = QStringLiteral("synthetic <path>");
        return r;
    }();
    return results;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ReportWriters, FolderHoldsJsonCsvHtmlAndPlots) {
    ASSERT_TRUE(Results().ok);
    SetDecimalSeparator(QLatin1Char(','));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sub/report"));
    QString error;
    ASSERT_TRUE(WriteReportFolder(folder, Results(), &error)) << error.toStdString();

    const QJsonObject json = QJsonDocument::fromJson(ReadAll(folder + "/report.json")).object();
    EXPECT_TRUE(json["ok"].toBool());
    EXPECT_EQ(json["settings"]["rate_hz"].toInt(), 44100);
    bool sawLatency = false, sawHarmonic = false;
    for (const QJsonValue& v : json["figures"].toArray()) {
        const QJsonObject f = v.toObject();
        EXPECT_FALSE(f["unit"].toString().isEmpty()) << f["figure"].toString().toStdString();
        if (f["figure"] == "latency" && f["unit"] == "frames") {
            EXPECT_EQ(f["value"].toDouble(), 441.0);
            sawLatency = true;
        }
        if (f["figure"] == "harmonic 2" && f["channel"] == "left") {
            EXPECT_NEAR(f["value"].toDouble(), -81.0, 0.5);  // -80 at full scale, less 1 dB
            sawHarmonic = true;
        }
    }
    EXPECT_TRUE(sawLatency && sawHarmonic);
    EXPECT_EQ(json["methods"].toArray().size(), static_cast<int>(Results().notes.size()));
    EXPECT_FALSE(json["methods"][0]["method"].toString().isEmpty());

    const QString csv = QString::fromUtf8(ReadAll(folder + "/report.csv"));
    EXPECT_TRUE(csv.startsWith(QStringLiteral("figure;channel;value;unit\r\n")));
    EXPECT_TRUE(csv.contains(QStringLiteral("latency;;441;frames\r\n"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("level;left;-1,0"))) << csv.left(200).toStdString();
    SetDecimalSeparator(QLatin1Char('.'));

    const QString html = QString::fromUtf8(ReadAll(folder + "/report.html"));
    EXPECT_EQ(html.count(QStringLiteral("data:image/png;base64,")), 5);
    EXPECT_TRUE(html.contains(QStringLiteral("synthetic &lt;path&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("src=\"http")));
    for (const char* name : {"response.png", "thdn_spectrum.png", "noise_spectrum.png",
                             "imd_smpte.png", "imd_ccif.png"}) {
        QImage image(folder + "/" + name);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(ReportPlotWidth, ReportPlotHeight));
    }
}

// A failed run written over an earlier good report: the figures are named
// without values and no plot of the earlier run stays behind.
TEST(ReportWriters, FailedRunLeavesNoFiguresAndNoEarlierPlots) {
    ASSERT_TRUE(Results().ok);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("report"));
    QString error;
    ASSERT_TRUE(WriteReportFolder(folder, Results(), &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(folder + "/response.png"));

    ReportResults failed;
    failed.failure = QStringLiteral("The recording lost a block.");
    SetDecimalSeparator(QLatin1Char('.'));
    ASSERT_TRUE(WriteReportFolder(folder, failed, &error)) << error.toStdString();

    const QJsonObject json = QJsonDocument::fromJson(ReadAll(folder + "/report.json")).object();
    EXPECT_FALSE(json["ok"].toBool());
    EXPECT_EQ(json["failure"].toString(), failed.failure);
    ASSERT_FALSE(json["figures"].toArray().isEmpty());
    for (const QJsonValue& v : json["figures"].toArray())
        EXPECT_TRUE(v.toObject()["value"].isNull()) << v.toObject()["figure"].toString().toStdString();
    const QStringList lines =
        QString::fromUtf8(ReadAll(folder + "/report.csv")).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("level,left,,dBFS"))) << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("level,left,0,dBFS")));
    for (const QString& name : ReportPlotFileNames())
        EXPECT_FALSE(QFile::exists(folder + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadAll(folder + "/report.html"))
                    .contains(QStringLiteral("The report failed: The recording lost a block.")));
}

// The response plot draws the low-pass's fall: its trace sits higher at the
// left edge of the plot area than at the right.
TEST(ReportWriters, ResponsePlotFollowsTheCurve) {
    const QImage image = DrawResponsePlot(Results());
    auto traceRow = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x009600 ||
                (image.pixel(x, y) & 0xFFFFFF) == 0xB4B400)
                return y;
        return -1;
    };
    const int low = traceRow(120), high = traceRow(ReportPlotWidth - 20);
    ASSERT_GE(low, 0);
    ASSERT_GE(high, 0);
    EXPECT_LT(low, high);
}

TEST(ReportWriters, SummaryNamesEveryFigureAndTheHealth) {
    const QString text = ReportSummary(Results());
    for (const char* figure :
         {"level", "THD+N", "noise level", "dynamic range", "IMD SMPTE", "IMD CCIF",
          "crosstalk 1000 Hz", "latency", "clock drift", "-3 dB high"})
        EXPECT_TRUE(text.contains(QLatin1String(figure))) << figure;
    EXPECT_TRUE(text.contains(QStringLiteral("no clipping, no dropout")));
    ReportResults failed;
    failed.failure = QStringLiteral("No marker was found.");
    EXPECT_TRUE(ReportSummary(failed).contains(QStringLiteral("No marker was found.")));
}
