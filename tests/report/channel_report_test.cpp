// The report on chosen channels through the virtual devices: every channel's
// figures, and the crosstalk matrix read back against the path's own, pair
// by pair, with one pair set apart from the rest.
#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"
#include "report/loopback_report.h"
#include "support/channel_matrix_check.h"
#include "support/manual_virtual_audio.h"
#include "report/report_analysis.h"
#include "report/report_writers.h"
#include "support/test_engine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace {

constexpr int AdvanceFrames = 2205;

class ChannelReport : public ManualVirtualAudioTest {
  protected:
    static ReportResults Run(const QString& pathText, std::vector<int> channels) {
        LoopbackPath path;
        QString error;
        EXPECT_TRUE(ParseLoopbackPath(pathText, &path, &error)) << error.toStdString();
        VirtualLoopback().SetPath(0, path);
        DuplexHooks hooks;
        hooks.wait = [] { VirtualLoopback().Advance(AdvanceFrames); };
        ReportSettings settings;
        settings.channels = std::move(channels);
        return RunLoopbackReport(WaveDevices(TestEngine()), settings, hooks);
    }
};

}  // namespace

// The path's own matrix (dB), every pair at `every` but the uneven ones.
struct UnevenPair {
    int from, to;  // from 1
    double db;
};
struct MatrixCase {
    const char* name;
    QString path;
    std::vector<int> channels;  // device channels, from 1
    double gainDb;
    double everyDb;
    std::vector<UnevenPair> uneven;  // in device channel numbers
};

class ChannelMatrix : public ChannelReport, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(ChannelMatrix, EveryChannelAndEveryPairReadsThePath) {
    const MatrixCase& c = GetParam();
    const ReportResults r = Run(c.path, c.channels);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    // A path this close to unity looks transparent and is then held to bit
    // transparency, which its crosstalk spoils: that warning only.
    for (const QString& reason : r.verdictReasons)
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Not bit-transparent")))
            << reason.toStdString();
    const int count = static_cast<int>(c.channels.size());
    ASSERT_EQ(r.ChannelCount(), count);
    ASSERT_EQ(r.crosstalk.channels, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(r.ChannelName(i).toStdString());
        EXPECT_EQ(r.ChannelName(i), QStringLiteral("ch%1").arg(c.channels[i]));
        EXPECT_LT(r.channel[i].thdn.db, -80.0);
        EXPECT_FALSE(r.channels.dead[i]);
        EXPECT_FALSE(r.channels.polarityInverted[i]);
    }
    // Every channel's level (the tone at the set level plus the path's gain,
    // and what the crosstalk of the other channels adds) and every pair.
    ExpectChannelMatrix(
        r, -1.0 + c.gainDb,
        [&c](int from, int to) {
            for (const UnevenPair& u : c.uneven)
                if (u.from == c.channels[from] && u.to == c.channels[to]) return u.db;
            return c.everyDb;
        },
        0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChannelMatrix,
    ::testing::Values(
        MatrixCase{
            "four_with_two_uneven_pairs",
            QStringLiteral(
                "channels=4,gain=-6,noise=-96,crosstalk=-70,crosstalk1-2=-60,crosstalk4-3=-55"),
            {1, 2, 3, 4},
            -6.0,
            -70.0,
            {{1, 2, -60.0}, {4, 3, -55.0}}},
        MatrixCase{"eight_with_one_uneven_pair",
                   QStringLiteral("channels=8,noise=-96,crosstalk=-70,crosstalk3-7=-62"),
                   {1, 2, 3, 4, 5, 6, 7, 8},
                   0.0,
                   -70.0,
                   {{3, 7, -62.0}}},
        // A subset of a device's channels: the others play silence and are
        // not recorded, so ch2 and ch4's crosstalk adds nothing.
        MatrixCase{"two_of_four",
                   QStringLiteral("channels=4,noise=-96,crosstalk=-80,crosstalk3-1=-50"),
                   {1, 3},
                   0.0,
                   -80.0,
                   {{3, 1, -50.0}}}),
    [](const ::testing::TestParamInfo<MatrixCase>& testCase) {
        return std::string(testCase.param.name);
    });

// The outputs name every channel and every ordered pair, and hold the matrix.
TEST_F(ChannelReport, OutputsNameEveryChannelAndPair) {
    const ReportResults r = Run(QStringLiteral("channels=3,noise=-96,crosstalk=-70"), {1, 2, 3});
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    QStringList channels;
    for (const FigureRow& row : ReportFigureRows(r))
        if (row.key == QLatin1String("crosstalk_1k") || row.key == QLatin1String("level"))
            channels << row.channel;
    EXPECT_EQ(channels, (QStringList{"ch1", "ch2", "ch3", "ch1_to_ch2", "ch1_to_ch3", "ch2_to_ch1",
                                     "ch2_to_ch3", "ch3_to_ch1", "ch3_to_ch2"}));
    const QJsonObject json = ReportJson(r);
    const QJsonObject matrix = json["crosstalk_matrix"].toObject();
    EXPECT_EQ(matrix["channels"].toArray().size(), 3);
    const QJsonArray at1k = matrix["db"].toArray()[1].toArray();
    EXPECT_TRUE(at1k[0].toArray()[0].isNull());
    EXPECT_NEAR(at1k[2].toArray()[0].toDouble(), -70.0, 0.1);
    EXPECT_TRUE(json["health"].toObject()["channels"].toObject()["dead"].toObject().contains("ch3"))
        << QJsonDocument(json["health"].toObject()).toJson().toStdString();
    const std::vector<QStringList> table = CrosstalkMatrixTexts(r);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(table[1][1].isEmpty());
    EXPECT_TRUE(table[1][0].startsWith(QStringLiteral("-69.9")) ||
                table[1][0].startsWith(QStringLiteral("-70.0")))
        << table[1][0].toStdString();
}

// A device with fewer channels than asked for says how many it has, before
// anything plays; the stereo report is the same as ever on a wider device.
TEST_F(ChannelReport, ADeviceWithFewerChannelsIsRefusedInWords) {
    const ReportResults r = Run(QStringLiteral("channels=4"), {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.measured);
    EXPECT_EQ(r.failure.toStdString(),
              "The playback device has 4 channel(s); channel 6 was asked for.");
    EXPECT_EQ(VirtualLoopback().Now(), 0) << "nothing may play";
}

// Crossed channels: the matrix holds no number for what came back elsewhere.
TEST(ChannelAnalysis, CrossedChannelsGiveNoCrosstalkNumber) {
    SequenceSettings settings;
    settings.channels = 3;
    const SequenceLayout layout = MakeSequenceLayout(settings);
    ChannelSignal capture = PlayedChannels(layout, SampleFormat::S16, true);
    // What is played on ch1 comes back on ch2 and the other way round.
    std::swap(capture.channels[0], capture.channels[1]);
    const ReportResults r = AnalyseChannels(layout, capture, {"ch1", "ch2", "ch3"}, {});
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    EXPECT_TRUE(r.channels.swapped);
    EXPECT_FALSE(r.crosstalk.At(1, 0, 1).has_value());
    EXPECT_FALSE(r.crosstalk.At(1, 0, 2).has_value());
    EXPECT_FALSE(r.crosstalk.At(1, 1, 0).has_value());
    ASSERT_TRUE(r.crosstalk.At(1, 2, 0).has_value());
    EXPECT_EQ(r.crosstalk.At(1, 2, 0)->bound, FigureBound::Silent);
    EXPECT_EQ(r.verdict, Verdict::Warn);
    EXPECT_TRUE(
        r.verdictReasons.join(' ').contains(QStringLiteral("played on ch1 comes back on ch2")))
        << r.verdictReasons.join('|').toStdString();
}
