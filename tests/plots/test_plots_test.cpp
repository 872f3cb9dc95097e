// Averaged spectrum and sine sweep charts with the test layout: curves, their
// colours per scheme, the headings' positions, and the sweep's 0 Hz rule.
#include "plots/average_plot.h"
#include "plots/sweep_plot.h"
#include "support/test_engine.h"

#include "plot_test_support.h"
#include "plots/plot_frame.h"

#include <algorithm>

using namespace tonalyx;
using namespace tonalyx::plots;

namespace {

void PrepareTestPlot(int scheme) {
    PreparePlotState(scheme);
    SetTestLayout(TestEngine(), TestImageWidth, TestImageHeight);
    for (auto& source : TestEngine().spectra.average)
        for (auto& channel : source) std::fill(std::begin(channel), std::end(channel), 0.0f);
}

void FillAverage(int source, int channel, float value) {
    std::fill(std::begin(TestEngine().spectra.average[source][channel]),
              std::end(TestEngine().spectra.average[source][channel]), value);
}

// Rightmost column holding text ink in the heading band (rows 0..13) from x on.
int RightmostInk(const QImage& image, int fromX) {
    for (int x = image.width() - 1; x >= fromX; --x)
        if (InkIn(image, QRect(x, 0, 1, 14)) > 0) return x;
    return -1;
}

}  // namespace

struct AverageColourCase {
    int scheme;
    uint32_t s1Left, s1Right, s2Left, s2Right;
};

class AverageCurves : public testing::TestWithParam<AverageColourCase> {};

TEST_P(AverageCurves, EachCurveHasItsColourAndRow) {
    const AverageColourCase& c = GetParam();
    PrepareTestPlot(c.scheme);
    FillAverage(1, 1, 32767.0f);  // row 16
    FillAverage(1, 2, 1.0f);      // row 307
    FillAverage(2, 1, 100.0f);
    FillAverage(2, 2, 0.0f);  // row 403
    QImage bitmap = CreateTestBitmap();
    DrawSpecAverLn(TestEngine(), bitmap);
    const int column = 300;  // away from the grid lines
    EXPECT_EQ(ColorAt(bitmap, column, 16), c.s1Left);
    EXPECT_EQ(ColorAt(bitmap, column, 307), c.s1Right);
    EXPECT_EQ(ColorAt(bitmap, column, DbY(100.0, 16, 403)), c.s2Left);
    EXPECT_EQ(ColorAt(bitmap, column, 403), c.s2Right);

    // The legend in the upper right corner shows a line of each colour.
    const auto legendHas = [&bitmap](uint32_t color) {
        for (int y = 16; y < 100; ++y)
            for (int x = 400; x < 657; ++x)
                if (ColorAt(bitmap, x, y) == color) return true;
        return false;
    };
    for (uint32_t color : {c.s1Left, c.s1Right, c.s2Left, c.s2Right})
        EXPECT_TRUE(legendHas(color)) << std::hex << color;

    // Unchecking a box removes that source's two curves.
    TestEngine().measurements.averageShowGenerator = false;
    DrawSpecAverLn(TestEngine(), bitmap);
    const uint32_t background = c.scheme == 1 ? 0x3C0000u : 0xF0F0F0u;
    EXPECT_EQ(ColorAt(bitmap, column, 16), background);
    EXPECT_EQ(ColorAt(bitmap, column, 307), background);
    EXPECT_EQ(ColorAt(bitmap, column, 403), c.s2Right);
    TestEngine().measurements.averageShowDevice = false;
    DrawSpecAverLn(TestEngine(), bitmap);
    EXPECT_EQ(ColorAt(bitmap, column, 403), background);
}

// Source 1 takes its pair's colours crosswise; source 2's colours are drawn
// half-way to the background (dark: yellow 0x00FFFF and lime 0x00FF00 over
// 0x3C0000; light: olive 0x00B4B4 and dark green 0x009600 over 0xF0F0F0).
INSTANTIATE_TEST_SUITE_P(
    Schemes, AverageCurves,
    testing::Values(AverageColourCase{1, 0x00FF00, 0x00FFFF, 0x1E7F7F, 0x1E7F00},
                    AverageColourCase{2, 0x00AF00, 0x000000, 0x78D2D2, 0x78C378}));

TEST(AveragePlot, CurvesUseBinFrequenciesNotTheMarkedTable) {
    PrepareTestPlot(1);
    TestEngine().spectra.binFreq[1][93] =
        5000.0f;  // a marked tone bin must not move the averaged curve
    TestEngine().spectra.average[1][1][93] = 32767.0f;
    TestEngine().measurements.averageShowDevice = false;
    QImage bitmap = CreateTestBitmap();
    DrawSpecAverLn(TestEngine(), bitmap);
    const std::set<int> top = ColumnsWithColor(bitmap, 0x00FF00, 16, 16);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(*top.begin(), LogFreqX(93 * BinWidth, 25, 657));
}

// At 48 kHz the chart draws bins 0 .. 1706 (the last below 20 kHz) at
// k x 11.7187 Hz: bin 500 at 5859.4 Hz (5383.3 Hz at 44100), nothing past
// 20 kHz.
TEST(AveragePlot, At48000HzTheBinsHaveTheRatesWidth) {
    PrepareTestPlot(1);
    tonalyx::SetStreamRate(TestEngine(), 48000);
    TestEngine().spectra.average[1][1][500] = 32767.0f;
    for (int k = 1707; k < SpectrumRowSize; ++k) TestEngine().spectra.average[1][1][k] = 32767.0f;
    TestEngine().measurements.averageShowDevice = false;
    QImage bitmap = CreateTestBitmap();
    DrawSpecAverLn(TestEngine(), bitmap);
    const std::set<int> top = ColumnsWithColor(bitmap, 0x00FF00, 16, 16);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(*top.begin(), LogFreqX(500 * 11.7187, 25, 657));
    EXPECT_NE(*top.begin(), LogFreqX(500 * BinWidth, 25, 657));
}

struct HeadingCase {
    bool generatorOn;
    bool input1Open;
    const char* sourceText;  // "" when neither applies
};

class AverageHeading : public testing::TestWithParam<HeadingCase> {};

TEST_P(AverageHeading, DeviceNameFollows25PixelsAfterX2) {
    const HeadingCase& c = GetParam();
    PrepareTestPlot(1);
    TestEngine().generator.on = c.generatorOn;
    TestEngine().generator.freqLeft = 1000;
    TestEngine().generator.freqRight = 2000;
    TestEngine().devices.inputOpen[1] = c.input1Open;
    TestEngine().devices.inputOpen[2] = true;
    TestEngine().devices.sourceName[1] = QStringLiteral("Line In");
    TestEngine().devices.sourceName[2] = QStringLiteral("Microphone");
    QImage bitmap = CreateTestBitmap();
    DrawSpecAverLn(TestEngine(), bitmap);
    Canvas measure(bitmap);
    const QString sourceText = QLatin1String(c.sourceText);
    const int x2 = 25 + 200 + (sourceText.isEmpty() ? 0 : measure.TextWidth(sourceText));
    const int nameEnd = x2 + 25 + measure.TextWidth(TestEngine().devices.sourceName[2]);
    EXPECT_NEAR(RightmostInk(bitmap, 150), nameEnd, 3);
    // "Averaged Spectrum: " begins at x = 40; the source text, if any, at x = 150.
    EXPECT_GT(InkIn(bitmap, QRect(40, 1, 8, 12)), 3);
    if (sourceText.isEmpty())
        EXPECT_EQ(InkIn(bitmap, QRect(150, 0, x2 + 20 - 150, 14)), 0);
    else
        EXPECT_GT(InkIn(bitmap, QRect(150, 1, 8, 12)), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AverageHeading,
    testing::Values(HeadingCase{true, false, "Generator:Sine L-1000Hz, R-2000Hz"},
                    HeadingCase{false, true, "Line In"}, HeadingCase{false, false, ""}));

TEST(AveragePlot, NullBitmapIsCreatedAtTheTestSize) {
    PrepareTestPlot(1);
    QImage bitmap;
    DrawSpecAverLn(TestEngine(), bitmap);
    EXPECT_EQ(bitmap.size(), QSize(673, 428));
    QImage sweep;
    DrawSineSweepLn(TestEngine(), sweep);
    EXPECT_EQ(sweep.size(), QSize(673, 428));
}

namespace {

void PrepareSweep(int count) {
    PrepareTestPlot(1);
    TestEngine().measurements.sweepCount = count;
    std::fill(std::begin(TestEngine().measurements.sweepFreqLeft),
              std::end(TestEngine().measurements.sweepFreqLeft), 0.0f);
    std::fill(std::begin(TestEngine().measurements.sweepFreqRight),
              std::end(TestEngine().measurements.sweepFreqRight), 0.0f);
    std::fill(std::begin(TestEngine().measurements.sweepLevelLeft),
              std::end(TestEngine().measurements.sweepLevelLeft), 0.0f);
    std::fill(std::begin(TestEngine().measurements.sweepLevelRight),
              std::end(TestEngine().measurements.sweepLevelRight), 0.0f);
}

constexpr uint32_t Yellow = 0x00FFFF;
constexpr uint32_t Lime = 0x00FF00;

}  // namespace

TEST(SweepPlot, OnePointDrawsNoSegment) {
    PrepareSweep(1);
    TestEngine().measurements.sweepFreqLeft[0] = TestEngine().measurements.sweepFreqRight[0] =
        10.0f;
    TestEngine().measurements.sweepLevelLeft[0] = TestEngine().measurements.sweepLevelRight[0] =
        32767.0f;
    QImage bitmap = CreateTestBitmap();
    DrawSineSweepLn(TestEngine(), bitmap);
    EXPECT_TRUE(ColumnsWithColor(bitmap, Yellow, 0, 427).empty());
    EXPECT_TRUE(ColumnsWithColor(bitmap, Lime, 0, 427).empty());
}

TEST(SweepPlot, TwoPointsMakeOneSegmentFromTheLeftEdge) {
    PrepareSweep(2);
    TestEngine().measurements.sweepFreqLeft[0] = TestEngine().measurements.sweepFreqRight[0] =
        10.0f;
    TestEngine().measurements.sweepFreqLeft[1] = TestEngine().measurements.sweepFreqRight[1] =
        1000.0f;
    TestEngine().measurements.sweepLevelLeft[0] = TestEngine().measurements.sweepLevelLeft[1] =
        32767.0f;  // row 16
    TestEngine().measurements.sweepLevelRight[0] = TestEngine().measurements.sweepLevelRight[1] =
        1.0f;  // row 307
    QImage bitmap = CreateTestBitmap();
    DrawSineSweepLn(TestEngine(), bitmap);
    const std::set<int> left = ColumnsWithColor(bitmap, Yellow, 16, 16);
    const std::set<int> right = ColumnsWithColor(bitmap, Lime, 307, 307);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(*left.begin(), 25);
    EXPECT_EQ(*left.rbegin(), 407);  // 1 kHz at 408, the end pixel left out
    EXPECT_EQ(*right.begin(), 25);
    EXPECT_EQ(*right.rbegin(), 407);
    EXPECT_EQ(left.size(), 383u);
}

TEST(SweepPlot, ZeroFrequencyIsDrawnAndStoredAs10Hz) {
    PrepareSweep(3);
    TestEngine().measurements.sweepFreqRight[1] = 0.0f;
    TestEngine().measurements.sweepFreqRight[2] = 100.0f;
    TestEngine().measurements.sweepFreqLeft[1] = 20.0f;
    TestEngine().measurements.sweepFreqLeft[2] = 100.0f;
    for (int k = 0; k < 3; ++k) {
        TestEngine().measurements.sweepLevelRight[k] = 1.0f;
        TestEngine().measurements.sweepLevelLeft[k] = 32767.0f;
    }
    QImage bitmap = CreateTestBitmap();
    DrawSineSweepLn(TestEngine(), bitmap);
    EXPECT_FLOAT_EQ(TestEngine().measurements.sweepFreqRight[1], 10.0f);
    EXPECT_FLOAT_EQ(TestEngine().measurements.sweepFreqLeft[0],
                    0.0f);  // point 0 is drawn at the edge, never rewritten
    const std::set<int> right = ColumnsWithColor(bitmap, Lime, 307, 307);
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(*right.begin(), 25);
    EXPECT_EQ(*right.rbegin(), 215);  // 100 Hz at 216
}

TEST(SweepPlot, LevelsBelowTheFloorLieOnRow403AndTheTitleNamesBothDevices) {
    PrepareSweep(3);
    TestEngine().devices.outputDeviceName = QStringLiteral("Speakers");
    TestEngine().devices.sourceName[2] = QStringLiteral("Microphone");
    TestEngine().measurements.sweepFreqLeft[1] = TestEngine().measurements.sweepFreqRight[1] =
        1000.0f;
    TestEngine().measurements.sweepFreqLeft[2] = TestEngine().measurements.sweepFreqRight[2] =
        20000.0f;
    TestEngine().measurements.sweepLevelLeft[0] = TestEngine().measurements.sweepLevelLeft[1] =
        TestEngine().measurements.sweepLevelLeft[2] = 0.01f;
    QImage bitmap = CreateTestBitmap();
    DrawSineSweepLn(TestEngine(), bitmap);
    EXPECT_EQ(ColorAt(bitmap, 500, 403), Lime);  // right (0) drawn over left (0.01)
    Canvas measure(bitmap);
    const int titleEnd =
        105 + measure.TextWidth(QStringLiteral("Sine Sweep : Speakers - Microphone"));
    EXPECT_NEAR(RightmostInk(bitmap, 105), titleEnd, 3);
    EXPECT_GT(InkIn(bitmap, QRect(105, 1, 8, 12)), 3);
}
