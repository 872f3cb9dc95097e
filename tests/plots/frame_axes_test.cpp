// Panel layout, colour schemes, axis scales, the bevel frame and the log-dB
// axes with their mappings.
#include "plots/plot_frame.h"
#include "plots/zoom_scales.h"
#include "support/test_engine.h"
#include "plots/panel_plots.h"

#include "plot_test_support.h"
#include "plots/test_layout.h"

#include <cmath>

using namespace tonalyx;
using namespace tonalyx::plots;

TEST(ColorScheme, SetsThePanelLayoutAndSizesTheBitmaps) {
    PreparePlotState();
    EXPECT_EQ(TestEngine().display.plotLeft, 25);
    EXPECT_EQ(TestEngine().display.plotRight, 455);
    EXPECT_EQ(TestEngine().display.plotTop, 16);
    EXPECT_EQ(TestEngine().display.plotBottom, 275);
    EXPECT_EQ(TestEngine().display.plotQuarterRow, 80);
    EXPECT_EQ(TestEngine().display.plotMidRow, 145);
    EXPECT_EQ(TestEngine().display.plotThreeQuarterRow, 210);
    for (int panel = 1; panel <= 2; ++panel) {
        EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).waveBitmap[panel].size(), QSize(471, 300));
        EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).specBitmap[panel].size(), QSize(471, 300));
    }
    FreePanelBitmaps(TestEngine());
    EXPECT_TRUE(tonalyx::plots::Panels(TestEngine()).waveBitmap[1].isNull());
    EXPECT_TRUE(tonalyx::plots::Panels(TestEngine()).specBitmap[2].isNull());
}

struct SchemeCase {
    int stored;   // ColorScheme before
    int inForce;  // ColorScheme after
    uint32_t background;
    TracePair traces[3];
};

class ColorSchemeColours : public testing::TestWithParam<SchemeCase> {};

TEST_P(ColorSchemeColours, LoadsTheSchemeColumn) {
    const SchemeCase& c = GetParam();
    PreparePlotState(c.stored);
    EXPECT_EQ(TestEngine().display.colorScheme, c.inForce);
    EXPECT_EQ(TestEngine().display.plotBackground, c.background);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TestEngine().display.traceColor[i].Left, c.traces[i].Left) << i;
        EXPECT_EQ(TestEngine().display.traceColor[i].Right, c.traces[i].Right) << i;
    }
}

constexpr SchemeCase Dark(int stored) {
    return {
        stored, 1, 0x3C0000, {{0x00FFFF, 0x00FF00}, {0x00FFFF, 0x00FF00}, {0x00FFFF, 0x00FF00}}};
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ColorSchemeColours,
    testing::Values(
        Dark(1), Dark(0), Dark(-3), Dark(3),
        SchemeCase{
            2, 2, 0xF0F0F0, {{0x000000, 0x00AF00}, {0x00B4B4, 0x009600}, {0x00B4B4, 0x009600}}}));

// SetAxisScale: every position of the four trackbars.
struct ScaleCase {
    int position;
    float waveTime;
    int waveAmp;
    int freqSpan;  // 0: no row, stays as it was
    int specAmp;
};

class AxisScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(AxisScale, SetsOnePanelsVariableFromThePosition) {
    const ScaleCase& c = GetParam();
    PreparePlotState();
    TestEngine().display.specFreqSpan[1] =
        7;  // a marker that positions without a span row leave alone
    SetAxisScale(TestEngine(), 1, c.position, true, true);
    SetAxisScale(TestEngine(), 1, c.position, false, true);
    SetAxisScale(TestEngine(), 1, c.position, true, false);
    SetAxisScale(TestEngine(), 1, c.position, false, false);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[1], c.waveTime);
    EXPECT_EQ(TestEngine().display.waveAmpScale[1], c.waveAmp);
    EXPECT_EQ(TestEngine().display.specFreqSpan[1], c.freqSpan == 0 ? 7 : c.freqSpan);
    EXPECT_EQ(TestEngine().display.specAmpScale[1], c.specAmp);
    // Panel 2 keeps its start values.
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[2], 10.0f);
    EXPECT_EQ(TestEngine().display.waveAmpScale[2], 100);
    EXPECT_EQ(TestEngine().display.specFreqSpan[2], 20);
    EXPECT_EQ(TestEngine().display.specAmpScale[2], 100);
}

INSTANTIATE_TEST_SUITE_P(Positions, AxisScale,
                         testing::Values(ScaleCase{1, 10.0f, 1, 20, 1},
                                         ScaleCase{2, 5.0f, 2, 10, 2}, ScaleCase{3, 2.0f, 5, 5, 5},
                                         ScaleCase{4, 1.0f, 10, 2, 10},
                                         ScaleCase{5, 0.5f, 20, 1, 20},
                                         ScaleCase{6, 0.2f, 50, 0, 50},
                                         ScaleCase{7, 0.1f, 100, 0, 100}));

TEST(AxisScale, PositionsOrPanelsOutsideTheTablesChangeNothing) {
    PreparePlotState();
    for (int position : {0, 8, -1, 100})
        for (bool time : {true, false})
            for (bool wave : {true, false}) SetAxisScale(TestEngine(), 1, position, time, wave);
    SetAxisScale(TestEngine(), 3, 4, true, true);
    SetAxisScale(TestEngine(), 0, 4, false, false);
    for (int panel = 1; panel <= 2; ++panel) {
        EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[panel], 10.0f);
        EXPECT_EQ(TestEngine().display.waveAmpScale[panel], 100);
        EXPECT_EQ(TestEngine().display.specFreqSpan[panel], 20);
        EXPECT_EQ(TestEngine().display.specAmpScale[panel], 100);
    }
}

// LogFreqX with the panel layout (25..455) and the test layout (25..657).
struct FreqCase {
    double hz;
    int right;
    int x;
};

class LogFreqAxis : public testing::TestWithParam<FreqCase> {};

TEST_P(LogFreqAxis, PutsFrequenciesOnTheirColumns) {
    EXPECT_EQ(LogFreqX(GetParam().hz, 25, GetParam().right), GetParam().x);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, LogFreqAxis,
    testing::Values(FreqCase{10, 455, 25}, FreqCase{20, 455, 64}, FreqCase{50, 455, 116},
                    FreqCase{100, 455, 155}, FreqCase{200, 455, 194}, FreqCase{500, 455, 246},
                    FreqCase{1000, 455, 286}, FreqCase{2000, 455, 325}, FreqCase{5000, 455, 377},
                    FreqCase{10000, 455, 416}, FreqCase{20000, 455, 455},
                    FreqCase{1 * BinWidth, 455, 29}, FreqCase{2 * BinWidth, 455, 68},
                    FreqCase{93 * BinWidth, 455, 286}, FreqCase{1858 * BinWidth, 455, 455},
                    FreqCase{100, 657, 216}, FreqCase{1000, 657, 408}, FreqCase{10000, 657, 599},
                    FreqCase{20000, 657, 657}, FreqCase{1857 * BinWidth, 657, 657},
                    // Outside 10 Hz .. 20 kHz: not clamped.
                    FreqCase{5, 455, -14}, FreqCase{40000, 455, 494}));

struct DbCase {
    double amplitude;
    int bottom;
    int row;
};

class DbAxis : public testing::TestWithParam<DbCase> {};

TEST_P(DbAxis, PutsAmplitudesOnTheirRows) {
    EXPECT_EQ(DbY(GetParam().amplitude, 16, GetParam().bottom), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Rows, DbAxis,
                         testing::Values(DbCase{32767, 275, 16}, DbCase{3276.7, 275, 59},
                                         DbCase{327.67, 275, 102}, DbCase{1, 275, 211},
                                         DbCase{0.032767, 275, 275}, DbCase{0.0327, 275, 275},
                                         DbCase{0, 275, 275}, DbCase{-5, 275, 275},
                                         DbCase{327670, 275, -27}, DbCase{32767, 403, 16},
                                         DbCase{1, 403, 307}, DbCase{0, 403, 403}));

TEST(DbAxis, HugeOrOddValuesStayDefined) {
    EXPECT_EQ(DbY(HUGE_VAL, 16, 275), 275 - 1000000);
    EXPECT_LT(DbY(3.4e38, 16, 275), 16);
    EXPECT_EQ(LogFreqX(0, 25, 455), 25 - 1000000);
    EXPECT_EQ(DbY(std::nan(""), 16, 275), 275 + 1000000);
}

TEST(TestLayout, FollowsTheImageSize) {
    tonalyx::ClearEngine(TestEngine());
    SetTestLayout(TestEngine(), TestImageWidth, TestImageHeight);
    EXPECT_EQ(TestEngine().display.testLeft, 25);
    EXPECT_EQ(TestEngine().display.testRight, 657);
    EXPECT_EQ(TestEngine().display.testTop, 16);
    EXPECT_EQ(TestEngine().display.testBottom, 403);
    EXPECT_EQ(CreateTestBitmap().size(), QSize(673, 428));
}

class PlotFrame : public testing::TestWithParam<int> {};

TEST_P(PlotFrame, FillsTheAreaAndDrawsTheGreyBevel) {
    PreparePlotState(GetParam());
    QImage& image = tonalyx::plots::Panels(TestEngine()).waveBitmap[1];
    Canvas canvas(image);
    DrawPlotFrame(TestEngine(), canvas, 471, 300, 25, 16, 455, 275);
    const uint32_t background = GetParam() == 1 ? 0x3C0000u : 0xF0F0F0u;
    for (int y = 16; y <= 275; ++y)
        for (int x = 25; x <= 455; ++x)
            ASSERT_EQ(ColorAt(image, x, y), background) << x << "," << y;
    for (int y = 16; y <= 275; ++y) EXPECT_EQ(ColorAt(image, 24, y), GreyColor(154)) << y;
    for (int y = 0; y < 300; ++y) EXPECT_EQ(ColorAt(image, 0, y), GreyColor(250)) << y;
    // The last bottom line inside the bitmap is i = 24 (i = 25 lies on row 300).
    for (int x = 1; x < 471; ++x) EXPECT_EQ(ColorAt(image, x, 299), GreyColor(246)) << x;
    // Top edge (16 wide) and right edge: 154 next to the area, 214 outermost.
    EXPECT_EQ(ColorAt(image, 200, 15), GreyColor(154));
    EXPECT_EQ(ColorAt(image, 200, 0), GreyColor(214));
    EXPECT_EQ(ColorAt(image, 456, 100), GreyColor(154));
    EXPECT_EQ(ColorAt(image, 470, 100), GreyColor(210));
    // Bottom edge: 154 just below the area.
    EXPECT_EQ(ColorAt(image, 200, 276), GreyColor(154));
}

INSTANTIATE_TEST_SUITE_P(BothSchemes, PlotFrame, testing::Values(1, 2));

TEST(LogDbAxes, DrawsDottedGridLinesOnlyWhereTheyBelong) {
    PreparePlotState();
    QImage image = CreateTestBitmap();
    SetTestLayout(TestEngine(), 673, 428);
    Canvas canvas(image);
    DrawPlotFrame(TestEngine(), canvas, 673, 428, 25, 16, 657, 403);
    DrawLogDbAxes(TestEngine(), canvas, 25, 16, 657, 403);
    const uint32_t silver = GridSilver;
    // Horizontal lines at rows 80, 145, 209, 274, 338: dots of silver on black.
    for (int row : {80, 145, 209, 274, 338}) {
        EXPECT_EQ(ColorAt(image, 25, row), silver) << row;
        EXPECT_EQ(ColorAt(image, 26, row), ColorBlack) << row;
        EXPECT_EQ(ColorAt(image, 27, row), silver) << row;
    }
    // Vertical lines at 100 Hz, 1 kHz, 10 kHz; none at 15 kHz.
    for (int x : {216, 408, 599}) {
        EXPECT_EQ(ColorAt(image, x, 16), silver) << x;
        EXPECT_EQ(ColorAt(image, x, 17), ColorBlack) << x;
    }
    const int x15k = LogFreqX(15000, 25, 657);
    EXPECT_EQ(ColorAt(image, x15k, 30), 0x3C0000u);
    // 27 vertical lines: count the columns of row 17 (below the top) that are black gaps.
    int lines = 0;
    for (int x = 25; x <= 657; ++x)
        if (ColorAt(image, x, 17) == ColorBlack) ++lines;
    EXPECT_EQ(lines, 27);
    // Labels: "[dB]" above the left edge, "0" beside row 16, "20k" under the right end.
    EXPECT_GT(InkIn(image, QRect(5, 0, 20, 12)), 3);
    EXPECT_GT(InkIn(image, QRect(7, 11, 10, 11)), 3);
    EXPECT_GT(InkIn(image, QRect(657, 405, 14, 11)), 3);
    EXPECT_GT(InkIn(image, QRect(316, 415, 60, 12)), 10);  // "Frequency [Hz]"
}
