// Waveform plot: rows of the traces (unsplit and split, clipping), the number
// of points per time scale, labels, heading and the recording mark.
#include "plots/waveform_plot.h"
#include "support/test_engine.h"
#include "plots/panel_plots.h"

#include "plot_test_support.h"
#include "plots/plot_frame.h"

#include <algorithm>

using namespace tonalyx;
using namespace tonalyx::plots;

namespace {

constexpr uint32_t Yellow = 0x00FFFF;  // dark scheme, left
constexpr uint32_t Lime = 0x00FF00;    // dark scheme, right

void FillSamples(int panel, int16_t left, int16_t right) {
    std::fill(std::begin(TestEngine().samples.shownLeft[panel]),
              std::end(TestEngine().samples.shownLeft[panel]), left);
    std::fill(std::begin(TestEngine().samples.shownRight[panel]),
              std::end(TestEngine().samples.shownRight[panel]), right);
}

}  // namespace

struct RowCase {
    bool split;
    int ampScale;
    int16_t left, right;
    int leftRow, rightRow;
};

class WaveformRows : public testing::TestWithParam<RowCase> {};

TEST_P(WaveformRows, DrawsEachChannelOnItsRow) {
    const RowCase& c = GetParam();
    PreparePlotState();
    TestEngine().display.splitChannels[1] = c.split;
    TestEngine().display.waveAmpScale[1] = c.ampScale;
    FillSamples(1, c.left, c.right);
    DrawWaveform(TestEngine(), 1);
    const QImage& image = tonalyx::plots::Panels(TestEngine()).waveBitmap[1];
    // Column 100 lies between the grid lines at 68 and 111.
    EXPECT_EQ(RowsWithColor(image, 100, Yellow, 16, 275), std::set<int>{c.leftRow});
    EXPECT_EQ(RowsWithColor(image, 100, Lime, 16, 275), std::set<int>{c.rightRow});
}

INSTANTIATE_TEST_SUITE_P(
    Samples, WaveformRows,
    testing::Values(RowCase{false, 100, 32767, -32768, 16, 274},
                    RowCase{false, 100, -32768, 32767, 274, 16},
                    RowCase{false, 100, 0, 16384, 145, 81},   // 64.5 rows: half to even
                    RowCase{false, 1, 1000, -1000, 16, 275},  // clipped to the area
                    RowCase{false, 1, -1000, 1000, 275, 16}, RowCase{true, 100, 0, 0, 80, 210},
                    RowCase{true, 100, 32767, -32768, 16, 274},
                    RowCase{true, 1, 1000, 1000, 16, 145},     // right held in the lower half
                    RowCase{true, 1, -1000, -1000, 145, 275},  // left held in the upper half
                    RowCase{true, 50, 8000, -8000, 49, 241}));

TEST(Waveform, SplitHalvesKeepEachChannelOnItsSide) {
    PreparePlotState();
    TestEngine().display.splitChannels[1] = true;
    TestEngine().display.waveAmpScale[1] = 1;
    for (int k = 0; k < 4410; ++k) {
        TestEngine().samples.shownLeft[1][k] = static_cast<int16_t>(k % 2 ? 32767 : -32768);
        TestEngine().samples.shownRight[1][k] = static_cast<int16_t>(k % 3 ? -32768 : 32767);
    }
    DrawWaveform(TestEngine(), 1);
    const QImage& image = tonalyx::plots::Panels(TestEngine()).waveBitmap[1];
    bool leftSeen = false, rightSeen = false;
    for (int y = 16; y <= 275; ++y)
        for (int x = 25; x <= 455; ++x) {
            const uint32_t c = ColorAt(image, x, y);
            if (c == Yellow) {
                leftSeen = true;
                ASSERT_LE(y, 145) << x;
            }
            if (c == Lime) {
                rightSeen = true;
                ASSERT_GE(y, 145) << x;
            }
        }
    EXPECT_TRUE(leftSeen);
    EXPECT_TRUE(rightSeen);
}

// The last point of a time scale: frames before it are 0, from it on full
// scale, so the trace climbs at the last point's column and no further right.
struct PointCase {
    float timeScale;
    int points;
    int lastX;
};

class WaveformPoints : public testing::TestWithParam<PointCase> {};

TEST_P(WaveformPoints, LastPointLandsOnItsColumn) {
    const PointCase& c = GetParam();
    PreparePlotState();
    TestEngine().display.waveTimeScale[1] = c.timeScale;
    FillSamples(1, 0, 0);
    for (int k = c.points - 1; k < SourceRowSize; ++k) TestEngine().samples.shownLeft[1][k] = 32767;
    DrawWaveform(TestEngine(), 1);
    const std::set<int> columns =
        ColumnsWithColor(tonalyx::plots::Panels(TestEngine()).waveBitmap[1], Yellow, 16, 275);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(*columns.rbegin(), c.lastX);
    EXPECT_EQ(
        RowsWithColor(tonalyx::plots::Panels(TestEngine()).waveBitmap[1], c.lastX, Yellow, 16, 275)
            .count(17),
        1u);
}

INSTANTIATE_TEST_SUITE_P(Scales, WaveformPoints,
                         testing::Values(PointCase{0.5f, 220, 452}, PointCase{0.1f, 44, 444},
                                         PointCase{1.0f, 441, 454}, PointCase{0.2f, 88, 449}));

TEST(Waveform, TenthMillisecondPointsLieAlmostTenPixelsApart) {
    PreparePlotState();
    TestEngine().display.waveTimeScale[1] = 0.1f;
    // Alternating full scale: every point is a peak or a trough.
    for (int k = 0; k < 4410; ++k)
        TestEngine().samples.shownLeft[1][k] = static_cast<int16_t>(k % 2 ? -32768 : 32767);
    std::fill(std::begin(TestEngine().samples.shownRight[1]),
              std::end(TestEngine().samples.shownRight[1]), int16_t{0});
    DrawWaveform(TestEngine(), 1);
    // Peaks (row 16) at even points: x = 25 + round(k * 9.75...).
    for (int k = 2; k <= 42; k += 2) {
        const int x = 25 + PixelRound(k * 43000.0 / 4410.0);
        EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).waveBitmap[1], x, 16), Yellow) << k;
    }
}

TEST(Waveform, TimeAndAmplitudeLabelTexts) {
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    const struct {
        float scale;
        const char* first;
        const char* fifth;
        const char* tenth;
    } cases[] = {{10.0f, " 10", " 50", "100"}, {5.0f, "  5", " 25", " 50"},
                 {2.0f, "  2", " 10", " 20"},  {1.0f, "  1", "  5", " 10"},
                 {0.5f, "0.5", "2.5", "5.0"},  {0.2f, "0.2", "1.0", "2.0"},
                 {0.1f, "0.1", "0.5", "1.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(WaveTimeLabel(1, c.scale, TestEngine().folders.decimalSeparator),
                  QLatin1String(c.first))
            << c.scale;
        EXPECT_EQ(WaveTimeLabel(5, c.scale, TestEngine().folders.decimalSeparator),
                  QLatin1String(c.fifth))
            << c.scale;
        EXPECT_EQ(WaveTimeLabel(10, c.scale, TestEngine().folders.decimalSeparator),
                  QLatin1String(c.tenth))
            << c.scale;
    }
    SetDecimalSeparator(TestEngine(), QLatin1Char(','));
    EXPECT_EQ(WaveTimeLabel(3, 0.5f, TestEngine().folders.decimalSeparator), QStringLiteral("1,5"));
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));

    const std::pair<int, const char*> amp[] = {{1, "0.01"}, {2, "0.02"}, {5, "0.05"}, {10, "0.1"},
                                               {20, "0.2"}, {50, "0.5"}, {100, "1"}};
    for (const auto& [scale, text] : amp)
        EXPECT_EQ(WaveAmpLabel(scale, TestEngine().folders.decimalSeparator), QString(text));
    SetDecimalSeparator(TestEngine(), QLatin1Char(','));
    EXPECT_EQ(WaveAmpLabel(50, TestEngine().folders.decimalSeparator), QStringLiteral("0,5"));
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
}

TEST(Waveform, GridLinesFallOnTheirColumnsAndRows) {
    PreparePlotState();
    FillSamples(1, 20000, 20000);  // traces away from row 145 is not needed; keep them high
    DrawWaveform(TestEngine(), 1);
    const QImage& image = tonalyx::plots::Panels(TestEngine()).waveBitmap[1];
    for (int x : {68, 111, 154, 197, 240, 283, 326, 369, 412})
        EXPECT_EQ(ColorAt(image, x, 16), GridSilver) << x;
    for (int y : {41, 67, 93, 119, 145, 171, 197, 223, 249})
        EXPECT_EQ(ColorAt(image, 25, y), GridSilver) << y;
    // Between grid lines the area keeps its background.
    EXPECT_EQ(ColorAt(image, 90, 30), 0x3C0000u);
}

// Heading: the legend line starts at PlotLeft + 90 + width of the title, so
// where it starts tells which title was drawn.
struct HeaderCase {
    int panel;
    bool generatorOn;
    bool sine;
    const char* expectedTitle;
    bool frequenciesShown;
};

class WaveformHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(WaveformHeader, ChoosesTitleAndShowsFrequenciesOnlyForTheGeneratorSine) {
    const HeaderCase& c = GetParam();
    PreparePlotState();
    TestEngine().generator.on = c.generatorOn;
    TestEngine().generator.waveSine = c.sine;
    TestEngine().generator.waveNoise = !c.sine;
    TestEngine().generator.freqLeft = 1000;
    TestEngine().generator.freqRight = 2000;
    TestEngine().devices.sourceName[1] = QStringLiteral("Line In");
    TestEngine().devices.sourceName[2] = QStringLiteral("Microphone Array");
    FillSamples(c.panel, 0, 0);
    DrawWaveform(TestEngine(), c.panel);
    QImage& image = tonalyx::plots::Panels(TestEngine()).waveBitmap[c.panel];
    Canvas measure(image);
    const int x0 = 25 + 90 + measure.TextWidth(QLatin1String(c.expectedTitle));
    EXPECT_EQ(ColorAt(image, x0, 8), Yellow);
    EXPECT_EQ(ColorAt(image, x0 + 19, 8), Yellow);
    EXPECT_EQ(ColorAt(image, x0 + 19, 9), Yellow);  // 2 pixels wide
    EXPECT_NE(ColorAt(image, x0 - 1, 8), Yellow);
    const int x1 = x0 + measure.TextWidth(QStringLiteral("Left")) + 30;
    EXPECT_EQ(ColorAt(image, x1, 8), Lime);
    const int frequencyInk = InkIn(image, QRect(x1 + 75, 1, 60, 11));
    if (c.frequenciesShown)
        EXPECT_GT(frequencyInk, 10);
    else
        EXPECT_EQ(frequencyInk, 0);
}

INSTANTIATE_TEST_SUITE_P(Titles, WaveformHeader,
                         testing::Values(HeaderCase{1, true, true, "WaveForm - Generator", true},
                                         HeaderCase{1, true, false, "WaveForm - Generator", false},
                                         HeaderCase{1, false, true, "WaveForm - Line In", false},
                                         HeaderCase{2, true, true, "WaveForm - Microphone Array",
                                                    false}));

struct RecordingCase {
    int panel;
    bool blink, recording, fromGenerator, fromInput1, fromInput2;
    bool shown;
};

class WaveformRecordingMark : public testing::TestWithParam<RecordingCase> {};

TEST_P(WaveformRecordingMark, ShowsOnTheRecordedSourcesPanelWhileBlinkIsOn) {
    const RecordingCase& c = GetParam();
    PreparePlotState();
    FillSamples(c.panel, 0, 0);
    TestEngine().display.recBlink = c.blink;
    TestEngine().recorder.recording = c.recording;
    TestEngine().recorder.fromGenerator = c.fromGenerator;
    TestEngine().recorder.fromInput1 = c.fromInput1;
    TestEngine().recorder.fromInput2 = c.fromInput2;
    DrawWaveform(TestEngine(), c.panel);
    int red = 0;
    const QImage& image = tonalyx::plots::Panels(TestEngine()).waveBitmap[c.panel];
    for (int y = 21; y < 45; ++y)
        for (int x = 205; x < 300; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) < 130 && qBlue(p) < 130) ++red;
        }
    if (c.shown)
        EXPECT_GT(red, 30);
    else
        EXPECT_EQ(red, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveformRecordingMark,
                         testing::Values(RecordingCase{1, true, true, true, false, false, true},
                                         RecordingCase{2, true, true, true, false, false, false},
                                         RecordingCase{1, true, true, false, true, false, true},
                                         RecordingCase{1, true, true, false, false, true, false},
                                         RecordingCase{2, true, true, false, false, true, true},
                                         RecordingCase{1, false, true, true, false, false, false},
                                         RecordingCase{1, true, false, true, false, false, false}));
