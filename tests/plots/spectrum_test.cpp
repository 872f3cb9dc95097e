// Linear and dB spectrum plots: peak positions, the top-row rule of the linear
// plot, bins drawn per span, the floor and unclipped tops of the dB plot.
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "support/test_engine.h"
#include "plots/panel_plots.h"

#include "plot_test_support.h"
#include "plots/plot_frame.h"
#include "plots/zoom_scales.h"

#include <algorithm>

using namespace tonalyx;
using namespace tonalyx::plots;

namespace {

constexpr uint32_t Yellow = 0x00FFFF;
constexpr uint32_t Lime = 0x00FF00;

void ClearSpectra(int panel) {
    std::fill(std::begin(TestEngine().spectra.shownLeft[panel]),
              std::end(TestEngine().spectra.shownLeft[panel]), 0.0f);
    std::fill(std::begin(TestEngine().spectra.shownRight[panel]),
              std::end(TestEngine().spectra.shownRight[panel]), 0.0f);
}

// Topmost row of `color` in the plot area (the legend above it is left out).
int TopRow(const QImage& image, uint32_t color, int* column = nullptr) {
    for (int y = 16; y <= 275; ++y)
        for (int x = 25; x <= 456; ++x)
            if (ColorAt(image, x, y) == color) {
                if (column) *column = x;
                return y;
            }
    return -1;
}

// Draws input 1's linear spectrum at `span` with full-scale bins around
// `bins` (the last bin the span should draw) and returns the trace's last
// column, or -1 when nothing was drawn.
int LastTraceColumn(int span, int bins) {
    ClearSpectra(1);
    TestEngine().display.specFreqSpan[1] = span;
    for (int k = bins - 4; k <= bins + 3; ++k) TestEngine().spectra.shownLeft[1][k] = 20000;
    DrawLinearSpectrum(TestEngine(), 1);
    const std::set<int> columns =
        ColumnsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Yellow, 16, 275);
    return columns.empty() ? -1 : *columns.rbegin();
}

}  // namespace

TEST(LinearSpectrum, FullScaleIsDrawnOneRowBelowTheTop) {
    PreparePlotState();
    ClearSpectra(1);
    TestEngine().spectra.shownLeft[1][200] = 32767;
    TestEngine().spectra.shownRight[1][600] = 1e9f;  // far above full scale: same row
    TestEngine().display.logSpectrum[1] = false;
    DrawLinearSpectrum(TestEngine(), 1);
    EXPECT_EQ(TopRow(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Yellow), 17);
    EXPECT_EQ(TopRow(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Lime), 17);
    // Silent bins lie on the bottom edge, row 275.
    EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 400, 275), Lime);
}

TEST(LinearSpectrum, AtOnePercentEveryMagnitudeFromFullScaleSitsOnRow17) {
    PreparePlotState();
    TestEngine().display.specAmpScale[1] = 1;
    for (int k = 0; k < SpectrumRowSize; ++k) {
        TestEngine().spectra.shownLeft[1][k] = 400.0f + k;
        TestEngine().spectra.shownRight[1][k] = 328.0f;
    }
    DrawLinearSpectrum(TestEngine(), 1);
    for (int x = 25; x < 455; ++x)
        EXPECT_EQ(
            RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], x, Lime, 16, 275),
            std::set<int>{17})
            << x;
    EXPECT_EQ(
        RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 300, Yellow, 16, 275),
        std::set<int>{});  // under lime
}

TEST(LinearSpectrum, A1000HzToneWithA2kHzSpanPeaksAtColumn240) {
    PreparePlotState();
    ClearSpectra(1);
    TestEngine().display.specFreqSpan[1] = 2;
    TestEngine().spectra.binFreq[1][93] = 1000.0f;  // tone bin after marking
    TestEngine().spectra.shownLeft[1][93] = 32767;
    DrawLinearSpectrum(TestEngine(), 1);
    int column = 0;
    EXPECT_EQ(TopRow(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Yellow, &column), 17);
    EXPECT_EQ(column, 240);
}

// Bins drawn per span: the last bins are equal, so the trace ends in a flat
// run whose end pixel is left out; one bin past nb would reach a column further.
struct SpanCase {
    int span;
    int bins;
    int lastColumn;  // of the trace: the last bin's x - 1 (end pixel not drawn)
};

class LinearSpan : public testing::TestWithParam<SpanCase> {};

TEST_P(LinearSpan, DrawsBinsOneToNb) {
    const SpanCase& c = GetParam();
    PreparePlotState();
    EXPECT_EQ(LastTraceColumn(c.span, c.bins), c.lastColumn);
}

INSTANTIATE_TEST_SUITE_P(Spans, LinearSpan,
                         testing::Values(SpanCase{20, 1858, 454}, SpanCase{10, 929, 454},
                                         SpanCase{5, 464, 454}, SpanCase{2, 186, 455},
                                         SpanCase{1, 93, 455}));

// At other rates the bins drawn per span follow the rate's bin width:
// round(span / width), the last one's column from its own frequency (at
// 96 kHz the 1 kHz span's last bin, 1007.8 Hz, lies past the right edge, as
// the rounding of nb gives it).
struct RateSpanCase {
    uint32_t rate;
    int span;
    int bins;
    int lastColumn;
};

class LinearSpanAtRate : public testing::TestWithParam<RateSpanCase> {};

TEST_P(LinearSpanAtRate, DrawsTheRatesBins) {
    const RateSpanCase& c = GetParam();
    PreparePlotState();
    tonalyx::SetStreamRate(TestEngine(), c.rate);
    for (int k = 0; k < SpectrumRowSize; ++k)
        TestEngine().spectra.binFreq[1][k] = TestEngine().spectra.binFreq[2][k] =
            static_cast<float>(k * TestEngine().format.binWidth);
    EXPECT_EQ(LastTraceColumn(c.span, c.bins), c.lastColumn);
}

INSTANTIATE_TEST_SUITE_P(Rates, LinearSpanAtRate,
                         testing::Values(RateSpanCase{48000, 20, 1707, 454},
                                         RateSpanCase{48000, 1, 85, 452},
                                         RateSpanCase{96000, 20, 853, 454},
                                         RateSpanCase{96000, 1, 43, 457}));

// The dB plot draws the rate's bins up to its highest (20015.6 Hz at 96 kHz,
// on the right edge) and none beyond.
TEST(LogSpectrum, At96000HzTheHighestBinIsTheRightEdge) {
    PreparePlotState();
    tonalyx::SetStreamRate(TestEngine(), 96000);
    for (int k = 0; k < SpectrumRowSize; ++k)
        TestEngine().spectra.binFreq[1][k] = TestEngine().spectra.binFreq[2][k] =
            static_cast<float>(k * TestEngine().format.binWidth);
    ClearSpectra(1);
    const int last = TestEngine().format.maxBin;
    ASSERT_EQ(last, 854);
    TestEngine().spectra.shownLeft[1][last] = 32767;
    for (int k = last + 1; k < SpectrumRowSize; ++k) TestEngine().spectra.shownLeft[1][k] = 1.0f;
    DrawLogSpectrum(TestEngine(), 1);
    int column = 0;
    EXPECT_LE(TopRow(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Yellow, &column), 17);
    EXPECT_EQ(column, LogFreqX(854 * 23.4375, 25, 455));
    EXPECT_EQ(column, 455);
    EXPECT_TRUE(
        RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 300, Yellow, 16, 274)
            .empty());
    EXPECT_EQ(*ColumnsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Yellow, 16, 275)
                   .rbegin(),
              455);
}

TEST(LinearSpectrum, AxisLabelTexts) {
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    const struct {
        double value;
        bool decimal;
        const char* text;
    } cases[] = {{10, false, " 10"}, {100, false, "100"}, {0, false, "  0"}, {2, false, "  2"},
                 {0.5, true, "0.5"}, {5, true, "5.0"},    {0, true, "0.0"},  {0.1, true, "0.1"}};
    for (const auto& c : cases)
        EXPECT_EQ(SpectrumAxisLabel(c.value, c.decimal, TestEngine().folders.decimalSeparator),
                  QLatin1String(c.text))
            << c.value;
}

TEST(LinearSpectrum, GridRowsAndColumns) {
    PreparePlotState();
    ClearSpectra(1);
    DrawLinearSpectrum(TestEngine(), 1);
    for (int y : {250, 224, 198, 172, 146, 120, 94, 68, 42})
        EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 26, y), ColorBlack)
            << y;  // dot gap on the line
    for (int x = 68; x <= 412; x += 43)
        EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[1], x, 16), GridSilver)
            << x;
}

TEST(LogSpectrum, ToneOf1000HzAtFullScalePeaksAt286x16) {
    PreparePlotState();
    ClearSpectra(1);
    TestEngine().spectra.binFreq[1][93] = 1000.0f;
    TestEngine().spectra.shownLeft[1][93] = 32767;
    DrawLogSpectrum(TestEngine(), 1);
    int column = 0;
    EXPECT_EQ(TopRow(tonalyx::plots::Panels(TestEngine()).specBitmap[1], Yellow, &column), 16);
    EXPECT_EQ(column, 286);
}

TEST(LogSpectrum, SilentSourceRunsAlongTheBottomEdge) {
    PreparePlotState();
    ClearSpectra(1);
    for (int k = 0; k < SpectrumRowSize; k += 3) TestEngine().spectra.shownLeft[1][k] = 0.03f;
    DrawLogSpectrum(TestEngine(), 1);
    const QImage& image = tonalyx::plots::Panels(TestEngine()).specBitmap[1];
    // Right trace over the left: lime along row 275 from the left edge; the
    // last bins share column 455, whose end pixel a line leaves out.
    for (int x = 25; x <= 454; ++x) ASSERT_EQ(ColorAt(image, x, 275), Lime) << x;
    EXPECT_TRUE(ColumnsWithColor(image, Yellow, 16, 274).empty());
}

TEST(LogSpectrum, MagnitudesAboveFullScaleRunIntoTheMargin) {
    PreparePlotState();
    ClearSpectra(1);
    TestEngine().spectra.shownRight[1][93] = 327670.0f;  // +20 dB: row -27, above the bitmap
    DrawLogSpectrum(TestEngine(), 1);
    const std::set<int> rows =
        RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 286, Lime, 0, 275);
    EXPECT_EQ(rows.count(0), 1u);
    EXPECT_EQ(rows.count(15), 1u);
}

TEST(LogSpectrum, DcBinStartsAtTheLeftEdgeAndTracesKeepTheirReferenceRows) {
    PreparePlotState();
    for (int k = 0; k < SpectrumRowSize; ++k) {
        TestEngine().spectra.shownLeft[1][k] = 3276.7f;  // -20 dB
        TestEngine().spectra.shownRight[1][k] = 1.0f;
    }
    TestEngine().spectra.binFreq[1][0] =
        5000.0f;  // bin 0 is drawn at the left edge whatever its frequency
    DrawLogSpectrum(TestEngine(), 1);
    EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 25, 59), Yellow);
    EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 25, 211), Lime);
    EXPECT_EQ(
        RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 300, Yellow, 16, 275),
        std::set<int>{59});
    EXPECT_EQ(RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], 300, Lime, 16, 275),
              std::set<int>{211});
}

TEST(LogSpectrum, ScaleTrackbarsDoNotChangeIt) {
    PreparePlotState();
    ClearSpectra(1);
    TestEngine().spectra.shownLeft[1][50] = 1000;
    DrawLogSpectrum(TestEngine(), 1);
    const QImage before = tonalyx::plots::Panels(TestEngine()).specBitmap[1].copy();
    SetAxisScale(TestEngine(), 1, 5, true, false);
    SetAxisScale(TestEngine(), 1, 1, false, false);
    DrawLogSpectrum(TestEngine(), 1);
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).specBitmap[1], before);
}

TEST(LogSpectrum, PanelTwoUsesTheDeviceTitle) {
    PreparePlotState();
    ClearSpectra(2);
    TestEngine().devices.sourceName[2] = QStringLiteral("USB Mic");
    DrawLogSpectrum(TestEngine(), 2);
    Canvas measure(tonalyx::plots::Panels(TestEngine()).specBitmap[2]);
    const int x0 = 25 + 90 + measure.TextWidth(QStringLiteral("Spectrum - USB Mic"));
    EXPECT_EQ(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[2], x0, 8), Yellow);
    EXPECT_NE(ColorAt(tonalyx::plots::Panels(TestEngine()).specBitmap[2], x0 - 1, 8), Yellow);
}
