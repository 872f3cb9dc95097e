// Off-screen drawing surface of the plots: a QImage (32-bit RGB) with pen,
// brush and font and the few drawing operations the plots use. UI thread.
#pragma once

#include <QtGui/qrgb.h>
#include <QFont>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>

class QPainter;

namespace tonalyx::plots {

// Colours are kept as 0x00BBGGRR (red in the low byte) and turned into Qt's
// 0xAARRGGBB only when a pixel is written.
inline QRgb ColorToRgb(uint32_t bgr) {
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}
// The other way round, for tests reading QImage::pixel.
inline uint32_t RgbToColor(QRgb rgb) {
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}
// Grey level g (0..255) as a colour.
inline uint32_t GreyColor(int g) {
    const uint32_t v = static_cast<uint32_t>(g) & 0xFFu;
    return v | (v << 8) | (v << 16);
}

inline constexpr uint32_t ColorBlack = 0x000000;
inline constexpr int PlotFontPoints = 8;

// Dots per metre of every plot bitmap: 96 dpi, so that an 8-point font is
// 11 pixels high as on the screens the layout was made for.
inline constexpr int PlotDotsPerMeter = 3780;

// A plot bitmap of the given size: 32-bit RGB, 96 dpi, filled white.
QImage CreatePlotBitmap(int width, int height);
// The same plot drawn `scale` times as large (2: a picture for print or a
// high-density screen): scale x width by scale x height pixels at scale x
// 96 dpi. A Canvas on it takes width x height coordinates, draws every pixel
// of a line as a scale x scale block and its text at the higher resolution.
QImage CreateScaledPlotBitmap(int width, int height, int scale);
// Gives `bitmap` the size (keeping it when it already has it) and 96 dpi.
void SizePlotBitmap(QImage& bitmap, int width, int height);

// The plots' font: a sans-serif face (Tahoma where present, else Liberation
// Sans or DejaVu Sans) at `points`.
QFont PlotFont(int points);

enum class PenStyle { Solid, Dot };
enum class BrushStyle { Solid, Clear };

// Draws into one bitmap. Lines are drawn pixel by pixel with the end pixel
// left out; a dotted pen paints its gaps in the brush colour while the brush
// is solid. Text goes through a QPainter opened on the first text call.
// Everything outside the bitmap is clipped. On a bitmap of a higher
// resolution (CreateScaledPlotBitmap) the coordinates stay those of the
// plot's normal size.
class Canvas {
  public:
    explicit Canvas(QImage& bitmap);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The plot's size in its own coordinates.
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Scale() const { return scale_; }

    void SetPenColor(uint32_t bgr) { penColor_ = ColorToRgb(bgr); }
    void SetPenWidth(int width) { penWidth_ = width < 2 ? 1 : 2; }
    void SetPenStyle(PenStyle style) { penStyle_ = style; }
    // Setting a brush colour makes a clear brush solid.
    void SetBrushColor(uint32_t bgr) {
        brushColor_ = ColorToRgb(bgr);
        brushStyle_ = BrushStyle::Solid;
    }
    void SetBrushStyle(BrushStyle style) { brushStyle_ = style; }
    void SetFontColor(uint32_t bgr) { fontColor_ = ColorToRgb(bgr); }
    void SetFontSize(int points);

    // Fills (x1, y1)..(x2 - 1, y2 - 1) with the brush and outlines it with the pen.
    void Rectangle(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y) {
        penX_ = x;
        penY_ = y;
    }
    // Line from the current position to (x, y) without the pixel (x, y) itself.
    void LineTo(int x, int y);
    // (x, y) is the top-left corner of the text's cell.
    void TextOut(int x, int y, const QString& text);
    int TextWidth(const QString& text);
    // Copies `source` with its top-left corner at (x, y).
    void Draw(int x, int y, const QImage& source);

    int PenX() const { return penX_; }
    int PenY() const { return penY_; }

  private:
    void PutPixel(int x, int y, QRgb color) {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
            return;
        if (scale_ == 1) {
            rows_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = color;
            return;
        }
        for (int row = y * scale_; row < (y + 1) * scale_; ++row)
            std::fill_n(rows_ + static_cast<std::ptrdiff_t>(row) * stride_ + x * scale_, scale_,
                        color);
    }
    void PenPixel(int x, int y, bool xMajor, int index);
    void SolidLine(int x0, int y0, int sx, int sy, bool xMajor, long long major, long long minor);
    QPainter& Painter();

    QImage& bitmap_;
    QRgb* rows_;
    std::ptrdiff_t stride_;  // pixels per row
    int scale_;              // bitmap pixels per plot pixel, each way
    int width_;              // plot pixels
    int height_;             // plot pixels
    QRgb penColor_;
    int penWidth_ = 1;
    PenStyle penStyle_ = PenStyle::Solid;
    QRgb brushColor_;
    BrushStyle brushStyle_ = BrushStyle::Solid;
    QRgb fontColor_;
    int fontPoints_ = PlotFontPoints;
    int penX_ = 0;
    int penY_ = 0;
    std::unique_ptr<QPainter> painter_;
};

// A real number as a pixel coordinate: nearest integer, halves to even. Values
// far outside any bitmap are held at +-1e6 so that the conversion stays defined.
int PixelRound(double value);

}  // namespace tonalyx::plots
