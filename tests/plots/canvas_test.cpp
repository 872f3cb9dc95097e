// The canvas: rectangle and line pixel rules, dotted and wide pens, brush
// styles, text cell, clipping and copying.
#include "plots/canvas.h"

#include "plot_test_support.h"

#include <QFontInfo>
#include <QFontMetrics>

using namespace tonalyx::plots;

namespace {

constexpr uint32_t Red = 0x0000FF;  // 0x00BBGGRR
constexpr uint32_t Blue = 0xFF0000;
constexpr uint32_t White = 0xFFFFFF;

QImage Blank(int w = 40, int h = 30) { return CreatePlotBitmap(w, h); }

}  // namespace

TEST(Canvas, ColoursAreBgrInCodeAndRgbInTheImage) {
    QImage image = Blank();
    Canvas canvas(image);
    canvas.SetBrushColor(0x3C0000);  // dark navy
    canvas.Rectangle(0, 0, 40, 30);
    // Inside the outline the brush colour is RGB 00 00 3C.
    EXPECT_EQ(image.pixel(5, 5), qRgb(0x00, 0x00, 0x3C));
    EXPECT_EQ(RgbToColor(image.pixel(5, 5)), 0x3C0000u);
    EXPECT_EQ(ColorToRgb(0x6464FF), qRgb(0xFF, 0x64, 0x64));
    EXPECT_EQ(GreyColor(154), 0x9A9A9Au);
}

TEST(Canvas, RectangleFillsAndOutlinesUpToX2Minus1) {
    QImage image = Blank();
    Canvas canvas(image);
    canvas.SetBrushColor(Blue);
    canvas.SetPenColor(Red);
    canvas.Rectangle(5, 4, 15, 10);
    for (int x = 5; x <= 14; ++x) {
        EXPECT_EQ(ColorAt(image, x, 4), Red) << x;
        EXPECT_EQ(ColorAt(image, x, 9), Red) << x;
        EXPECT_EQ(ColorAt(image, x, 10), White) << x;
    }
    for (int y = 4; y <= 9; ++y) {
        EXPECT_EQ(ColorAt(image, 5, y), Red) << y;
        EXPECT_EQ(ColorAt(image, 14, y), Red) << y;
        EXPECT_EQ(ColorAt(image, 15, y), White) << y;
    }
    EXPECT_EQ(ColorAt(image, 10, 7), Blue);
    EXPECT_EQ(ColorAt(image, 4, 7), White);

    // A clear brush leaves the inside alone.
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetPenColor(0x00FF00);
    canvas.Rectangle(20, 4, 30, 10);
    EXPECT_EQ(ColorAt(image, 25, 7), White);
    EXPECT_EQ(ColorAt(image, 20, 7), 0x00FF00u);
}

// A line from (x0, y0) to (x1, y1): the pixels drawn, the end pixel excluded.
struct LineCase {
    int x0, y0, x1, y1;
    std::set<std::pair<int, int>> pixels;
};

class CanvasLine : public testing::TestWithParam<LineCase> {};

TEST_P(CanvasLine, DrawsFromStartWithoutEndPixel) {
    const LineCase& c = GetParam();
    QImage image = Blank();
    Canvas canvas(image);
    canvas.SetPenColor(Red);
    canvas.MoveTo(c.x0, c.y0);
    canvas.LineTo(c.x1, c.y1);
    EXPECT_EQ(canvas.PenX(), c.x1);
    EXPECT_EQ(canvas.PenY(), c.y1);
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ColorAt(image, x, y) == Red) drawn.insert({x, y});
    EXPECT_EQ(drawn, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Lines, CanvasLine,
                         testing::Values(LineCase{2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
                                         LineCase{6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
                                         LineCase{4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}},
                                         LineCase{1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
                                         LineCase{0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
                                         LineCase{7, 7, 7, 7, {}},
                                         // Clipped: only the part inside the 40 x 30 bitmap shows.
                                         LineCase{-5, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}}},
                                         LineCase{38, 5, 1000000, 5, {{38, 5}, {39, 5}}},
                                         LineCase{3, -1000000, 3, 2, {{3, 0}, {3, 1}}}));

TEST(Canvas, DottedPenGapsTakeTheSolidBrushColourOrStayWhenClear) {
    QImage image = Blank();
    Canvas canvas(image);
    canvas.SetPenStyle(PenStyle::Dot);
    canvas.SetPenColor(Red);
    canvas.SetBrushColor(Blue);  // solid
    canvas.MoveTo(0, 2);
    canvas.LineTo(10, 2);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(ColorAt(image, x, 2), x % 2 == 0 ? Red : Blue) << x;
    EXPECT_EQ(ColorAt(image, 10, 2), White);

    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.MoveTo(0, 5);
    canvas.LineTo(10, 5);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(ColorAt(image, x, 5), x % 2 == 0 ? Red : White) << x;

    canvas.SetPenStyle(PenStyle::Solid);
    canvas.MoveTo(0, 8);
    canvas.LineTo(10, 8);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(ColorAt(image, x, 8), Red) << x;
}

TEST(Canvas, WidePenIsTwoPixelsThick) {
    QImage image = Blank();
    Canvas canvas(image);
    canvas.SetPenColor(Red);
    canvas.SetPenWidth(2);
    canvas.MoveTo(2, 10);
    canvas.LineTo(22, 10);
    canvas.MoveTo(30, 2);
    canvas.LineTo(30, 12);
    EXPECT_EQ(RowsWithColor(image, 12, Red, 0, 29), (std::set<int>{10, 11}));
    EXPECT_EQ(ColumnsWithColor(image, Red, 5, 5), (std::set<int>{30, 31}));
    canvas.SetPenWidth(1);
    canvas.MoveTo(2, 20);
    canvas.LineTo(22, 20);
    EXPECT_EQ(RowsWithColor(image, 12, Red, 15, 29), (std::set<int>{20}));
}

TEST(Canvas, TextStartsAtTheTopLeftOfItsCellWithTransparentBackground) {
    QImage image = Blank(120, 40);
    Canvas canvas(image);
    canvas.SetBrushColor(Blue);
    canvas.SetPenColor(Blue);
    canvas.Rectangle(0, 0, 120, 40);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetFontColor(ColorBlack);
    const QString text = QStringLiteral("Hg 20k");
    canvas.TextOut(10, 12, text);
    const int width = canvas.TextWidth(text);
    const QFontMetrics metrics(PlotFont(PlotFontPoints), &image);
    EXPECT_GT(width, 20);
    EXPECT_LT(width, 60);
    EXPECT_GT(canvas.TextWidth(text + text), width);
    // 8 points at 96 dpi: an 11-pixel em, the cell a little higher.
    EXPECT_NEAR(QFontInfo(PlotFont(PlotFontPoints)).pixelSize(), 11, 0);
    EXPECT_GE(metrics.height(), 11);
    EXPECT_LE(metrics.height(), 15);

    // Ink only inside the cell; everything else keeps the blue background.
    int inkInside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inCell =
                x >= 10 && x < 10 + width + 1 && y >= 12 && y < 12 + metrics.height();
            if (ColorAt(image, x, y) != Blue) {
                EXPECT_TRUE(inCell) << x << "," << y;
                ++inkInside;
            }
        }
    EXPECT_GT(inkInside, 20);
}

TEST(Canvas, PlotFontIsASansSerifFace) {
    const QFontInfo info(PlotFont(PlotFontPoints));
    const QStringList wanted{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                             QStringLiteral("DejaVu Sans")};
    EXPECT_TRUE(wanted.contains(info.family())) << info.family().toStdString();
    EXPECT_EQ(PlotFont(12).pointSize(), 12);
}

TEST(Canvas, DrawCopiesPixelsAtTheGivenCornerAndClips) {
    QImage source = Blank(4, 3);
    {
        Canvas sourceCanvas(source);
        sourceCanvas.SetBrushColor(Red);
        sourceCanvas.SetPenColor(Red);
        sourceCanvas.Rectangle(0, 0, 4, 3);
    }
    QImage target = Blank(10, 10);
    Canvas canvas(target);
    canvas.Draw(0, 0, source);
    canvas.Draw(8, 8, source);  // only 2 x 2 of it fits
    EXPECT_EQ(ColorAt(target, 0, 0), Red);
    EXPECT_EQ(ColorAt(target, 3, 2), Red);
    EXPECT_EQ(ColorAt(target, 4, 2), White);
    EXPECT_EQ(ColorAt(target, 3, 3), White);
    EXPECT_EQ(ColorAt(target, 9, 9), Red);
    EXPECT_EQ(ColorAt(target, 7, 9), White);
}

TEST(Canvas, PixelRoundTakesHalvesToEvenAndStaysDefinedFarOut) {
    const std::pair<double, int> cases[] = {{0.5, 0},  {1.5, 2},         {2.5, 2},
                                            {-0.5, 0}, {-1.5, -2},       {220.5, 220},
                                            {0.49, 0}, {1e300, 1000000}, {-1e300, -1000000}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(PixelRound(value), expected) << value;
}

TEST(Canvas, BitmapsAre32BitRgbAt96Dpi) {
    QImage image = CreatePlotBitmap(471, 300);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.size(), QSize(471, 300));
    EXPECT_EQ(image.dotsPerMeterX(), PlotDotsPerMeter);
    EXPECT_EQ(image.dotsPerMeterY(), PlotDotsPerMeter);
    // Sizing an existing bitmap to its own size keeps its pixels.
    image.setPixel(3, 3, qRgb(1, 2, 3));
    SizePlotBitmap(image, 471, 300);
    EXPECT_EQ(image.pixel(3, 3), qRgb(1, 2, 3));
}
