// What the display panels' plots offer beside the drawing itself: the held
// peaks of a spectrum, the readout of the value under a pixel, and the
// picture drawn again at twice its size.
#include "plot_test_support.h"
#include "support/test_engine.h"
#include "plots/panel_plots.h"

#include "plots/log_spectrum_plot.h"
#include "plots/peak_hold.h"
#include "plots/plot_frame.h"
#include "plots/plot_pictures.h"
#include "plots/plot_readout.h"
#include "plots/waveform_plot.h"

#include <algorithm>

using namespace tonalyx;
using namespace tonalyx::plots;

namespace {

constexpr int ToneBin = 93;  // 1001.3 Hz

// Peak hold keeps a tone that has stopped: the held spectrum keeps its level
// at the tone's bin and the plot still draws it there, in the paler colour,
// while the live trace has fallen to the floor.
TEST(PeakHold, KeepsAToneThatStopped) {
    PreparePlotState();
    SetPeakHold(TestEngine(), 1, true);
    TestEngine().spectra.shownLeft[1][ToneBin] = 32767.0f;
    UpdatePeaks(TestEngine(), 1);
    ASSERT_TRUE(DrawLogSpectrum(TestEngine(), 1));

    std::fill(std::begin(TestEngine().spectra.shownLeft[1]),
              std::end(TestEngine().spectra.shownLeft[1]), 0.0f);
    UpdatePeaks(TestEngine(), 1);
    ASSERT_TRUE(DrawLogSpectrum(TestEngine(), 1));
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).peakLeft[1][ToneBin], 32767.0f);
    const int x =
        LogFreqX(ToneBin * BinWidth, TestEngine().display.plotLeft, TestEngine().display.plotRight);
    const uint32_t held = TowardBackground(TestEngine(), TestEngine().display.traceColor[1].Left);
    EXPECT_FALSE(RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], x, held,
                               TestEngine().display.plotTop, TestEngine().display.plotTop + 3)
                     .empty());
    EXPECT_TRUE(RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], x,
                              TestEngine().display.traceColor[1].Left, TestEngine().display.plotTop,
                              TestEngine().display.plotBottom - 1)
                    .empty());

    // Switched off (or on again) the peaks start afresh.
    SetPeakHold(TestEngine(), 1, false);
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).peakLeft[1][ToneBin], 0.0f);
    ASSERT_TRUE(DrawLogSpectrum(TestEngine(), 1));
    EXPECT_TRUE(RowsWithColor(tonalyx::plots::Panels(TestEngine()).specBitmap[1], x, held,
                              TestEngine().display.plotTop, TestEngine().display.plotTop + 3)
                    .empty());
}

struct ReadoutCase {
    PanelPlot plot;
    int x, y;
    const char* text;
};

class Readout : public ::testing::TestWithParam<ReadoutCase> {};

// The readout's numbers under known pixels of the designed 471 x 300 layout:
// the corners of the plot area, the first grid column and the zero row.
TEST_P(Readout, NamesTheValueUnderThePixel) {
    PreparePlotState();
    const ReadoutCase& c = GetParam();
    EXPECT_EQ(PlotReadout(TestEngine(), c.plot, 1, c.x, c.y), QString::fromLatin1(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, Readout,
    ::testing::Values(ReadoutCase{PanelPlot::LogScaleSpectrum, 25, 16, "10.0 Hz, 0.0 dBFS"},
                      ReadoutCase{PanelPlot::LogScaleSpectrum, 455, 275, "20000 Hz, -120.0 dBFS"},
                      // 20 dB are a sixth of the plot's height (43.2 rows).
                      ReadoutCase{PanelPlot::LogScaleSpectrum, 286, 59, "1008 Hz, -19.9 dBFS"},
                      ReadoutCase{PanelPlot::LinearScaleSpectrum, 240, 145, "10000 Hz, 50.2 % FS"},
                      ReadoutCase{PanelPlot::Waveform, 68, 145, "10.00 ms, 0.000 FS"},
                      ReadoutCase{PanelPlot::Waveform, 455, 16, "100.00 ms, 1.000 FS"},
                      ReadoutCase{PanelPlot::Waveform, 24, 100, ""},
                      ReadoutCase{PanelPlot::LogScaleSpectrum, 100, 280, ""}));

// At twice the size the picture is the same plot: every plot pixel a 2 x 2
// block of the same colour (the text drawn finer), and the shown bitmap is
// left as it was.
TEST(PlotPicture, TwiceTheSizeDoublesEveryPixel) {
    PreparePlotState();
    TestEngine().spectra.shownLeft[1][ToneBin] = 32767.0f;
    ASSERT_TRUE(DrawLogSpectrum(TestEngine(), 1));
    const QImage shown = tonalyx::plots::Panels(TestEngine()).specBitmap[1].copy();
    const QImage twice = RenderPanelPlot(TestEngine(), 1, false, 2);
    ASSERT_EQ(twice.size(), shown.size() * 2);
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).specBitmap[1], shown);
    // Bevel, plot area and the tone's peak, away from any text.
    for (const QPoint p : {QPoint(0, 150), QPoint(24, 150), QPoint(200, 200), QPoint(300, 16),
                           QPoint(LogFreqX(ToneBin * BinWidth, TestEngine().display.plotLeft,
                                           TestEngine().display.plotRight),
                                  17)})
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                EXPECT_EQ(twice.pixel(2 * p.x() + dx, 2 * p.y() + dy), shown.pixel(p))
                    << p.x() << "," << p.y();
    EXPECT_EQ(RenderPanelPlot(TestEngine(), 1, true, 1),
              tonalyx::plots::Panels(TestEngine()).waveBitmap[1]);
}

}  // namespace
