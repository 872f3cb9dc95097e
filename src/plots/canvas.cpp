// Pixel-exact drawing on a plot bitmap: lines and rectangles are written
// straight into the QImage's rows, text through QPainter.
#include "plots/canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tonalyx::plots {

namespace {

constexpr QRgb White = 0xFFFFFFFFu;
constexpr double PixelLimit = 1.0e6;  // beyond any bitmap; keeps int conversion defined

QFont MakePlotFont(int points) {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                                 QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    return font;
}

}  // namespace

int PixelRound(double value) {
    return static_cast<int>(std::lrint(std::fmin(std::fmax(value, -PixelLimit), PixelLimit)));
}

QImage CreatePlotBitmap(int width, int height) {
    QImage bitmap;
    SizePlotBitmap(bitmap, width, height);
    return bitmap;
}

QImage CreateScaledPlotBitmap(int width, int height, int scale) {
    scale = std::clamp(scale, 1, 4);
    QImage bitmap(std::max(width, 1) * scale, std::max(height, 1) * scale, QImage::Format_RGB32);
    bitmap.fill(White);
    bitmap.setDotsPerMeterX(PlotDotsPerMeter * scale);
    bitmap.setDotsPerMeterY(PlotDotsPerMeter * scale);
    return bitmap;
}

void SizePlotBitmap(QImage& bitmap, int width, int height) {
    if (bitmap.isNull() || bitmap.width() != width || bitmap.height() != height ||
        bitmap.format() != QImage::Format_RGB32) {
        bitmap = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
        bitmap.fill(White);
    }
    bitmap.setDotsPerMeterX(PlotDotsPerMeter);
    bitmap.setDotsPerMeterY(PlotDotsPerMeter);
}

QFont PlotFont(int points) {
    // The plots use 8 points and the 12-point "Recording" mark; both are made
    // once, at their first use, and never change.
    static const QFont normal = MakePlotFont(PlotFontPoints);
    static const QFont large = MakePlotFont(12);
    if (points == PlotFontPoints) return normal;
    if (points == 12) return large;
    return MakePlotFont(points);
}

namespace {
// Bitmap pixels per plot pixel: 1 for a 96 dpi bitmap, 2 for one made at twice
// the resolution.
int ScaleOf(const QImage& bitmap) {
    const int scale = (bitmap.dotsPerMeterX() + PlotDotsPerMeter / 2) / PlotDotsPerMeter;
    return std::clamp(scale, 1, 4);
}
}  // namespace

Canvas::Canvas(QImage& bitmap)
    : bitmap_(bitmap),
      rows_(reinterpret_cast<QRgb*>(bitmap.bits())),
      stride_(bitmap.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb))),
      scale_(ScaleOf(bitmap)),
      width_(bitmap.width() / scale_),
      height_(bitmap.height() / scale_),
      penColor_(ColorToRgb(ColorBlack)),
      brushColor_(White),
      fontColor_(ColorToRgb(ColorBlack)) {}

Canvas::~Canvas() {
    if (painter_) painter_->end();
}

void Canvas::SetFontSize(int points) {
    fontPoints_ = points;
    if (painter_) painter_->setFont(PlotFont(points));
}

QPainter& Canvas::Painter() {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&bitmap_);
        painter_->setFont(PlotFont(fontPoints_));
    }
    return *painter_;
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (brushStyle_ == BrushStyle::Solid) {
        const int left = std::max(x1, 0) * scale_, right = std::min(x2, width_) * scale_;
        const int top = std::max(y1, 0) * scale_, bottom = std::min(y2, height_) * scale_;
        for (int y = top; y < bottom; ++y) {
            QRgb* row = rows_ + static_cast<std::ptrdiff_t>(y) * stride_;
            std::fill(row + left, row + right, brushColor_);
        }
    }
    if (x2 - x1 < 1 || y2 - y1 < 1) return;
    const int savedX = penX_, savedY = penY_;
    MoveTo(x1, y1);
    LineTo(x2 - 1, y1);
    LineTo(x2 - 1, y2 - 1);
    LineTo(x1, y2 - 1);
    LineTo(x1, y1);
    MoveTo(savedX, savedY);
}

// One pixel of the line; `index` counts pixels from the line's start and sets
// the dot phase. A 2-pixel pen adds the pixel below (mostly horizontal lines)
// or to the right (mostly vertical lines).
void Canvas::PenPixel(int x, int y, bool xMajor, int index) {
    QRgb color = penColor_;
    if (penStyle_ == PenStyle::Dot && (index & 1) != 0) {
        if (brushStyle_ != BrushStyle::Solid) return;
        color = brushColor_;
    }
    PutPixel(x, y, color);
    if (penWidth_ == 2) {
        if (xMajor)
            PutPixel(x, y + 1, color);
        else
            PutPixel(x + 1, y, color);
    }
}

namespace {

// Walks the pixels i = first .. last of a line along its major axis: the minor
// coordinate is round(i * minor / major) (halves away from the start), kept
// with an integer error term instead of a division per pixel.
template <typename Plot>
void WalkLine(long long first, long long last, long long major, long long minor, Plot plot) {
    if (first > last) return;
    const long long twiceMajor = 2 * major, twiceMinor = 2 * minor;
    const long long start = first * twiceMinor + major;
    long long step = start / twiceMajor;
    long long error = start % twiceMajor;
    for (long long i = first; i <= last; ++i) {
        plot(i, step);
        error += twiceMinor;
        if (error >= twiceMajor) {
            error -= twiceMajor;
            ++step;
        }
    }
}

}  // namespace

// The line of a solid 1-pixel pen (every trace): the major axis is clipped
// exactly to the bitmap, the minor coordinate is checked only when it changes,
// and each pixel is one store through a pointer stepped along the line.
void Canvas::SolidLine(int x0, int y0, int sx, int sy, bool xMajor, long long major,
                       long long minor) {
    const int origin = xMajor ? x0 : y0;
    const int extent = xMajor ? width_ : height_;
    const int majorSign = xMajor ? sx : sy;
    long long first = 0, last = major - 1;
    if (majorSign > 0) {
        first = std::max(first, -static_cast<long long>(origin));
        last = std::min(last, static_cast<long long>(extent) - 1 - origin);
    } else {
        first = std::max(first, static_cast<long long>(origin) - (extent - 1));
        last = std::min(last, static_cast<long long>(origin));
    }
    if (first > last) return;
    const long long twiceMajor = 2 * major, twiceMinor = 2 * minor;
    const long long start = first * twiceMinor + major;
    long long error = start % twiceMajor;
    const long long step = start / twiceMajor;
    const QRgb color = penColor_;
    const int minorSign = xMajor ? sy : sx;
    const int minorExtent = xMajor ? height_ : width_;
    const long long minorStart = (xMajor ? y0 : x0) + minorSign * step;
    if (minorStart < -major || minorStart > minorExtent + major)
        return;  // never reaches the bitmap
    int m = static_cast<int>(minorStart);
    const int majorAt = static_cast<int>(origin + majorSign * first);
    // Pointer to the pixel (majorAt, m) or (m, majorAt), possibly outside the
    // rows while the minor coordinate is; it is only written when inside.
    const std::ptrdiff_t majorStride = xMajor ? majorSign : majorSign * stride_;
    const std::ptrdiff_t minorStride = xMajor ? minorSign * stride_ : minorSign;
    std::ptrdiff_t at = xMajor ? static_cast<std::ptrdiff_t>(m) * stride_ + majorAt
                               : static_cast<std::ptrdiff_t>(majorAt) * stride_ + m;
    bool inside = static_cast<unsigned>(m) < static_cast<unsigned>(minorExtent);
    for (long long i = first; i <= last; ++i) {
        if (inside) rows_[at] = color;
        at += majorStride;
        error += twiceMinor;
        if (error >= twiceMajor) {
            error -= twiceMajor;
            m += minorSign;
            at += minorStride;
            inside = static_cast<unsigned>(m) < static_cast<unsigned>(minorExtent);
        }
    }
}

void Canvas::LineTo(int x, int y) {
    const int x0 = penX_, y0 = penY_;
    penX_ = x;
    penY_ = y;
    const long long dx = static_cast<long long>(x) - x0;
    const long long dy = static_cast<long long>(y) - y0;
    const long long adx = std::llabs(dx), ady = std::llabs(dy);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const long long major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    if (major == 0) return;
    // Only the steps whose major coordinate lies inside the bitmap (plus the
    // width of a wide pen) are walked, so a line far outside costs nothing.
    const int origin = xMajor ? x0 : y0;
    const int extent = xMajor ? width_ : height_;
    const int majorSign = xMajor ? sx : sy;
    const int margin = penWidth_;
    long long first = 0, last = major - 1;
    if (majorSign > 0) {
        first = std::max(first, static_cast<long long>(-margin) - origin);
        last = std::min(last, static_cast<long long>(extent) - origin);
    } else {
        first = std::max(first, static_cast<long long>(origin) - extent);
        last = std::min(last, static_cast<long long>(origin) + margin);
    }

    if (penWidth_ == 1 && penStyle_ == PenStyle::Solid && scale_ == 1) {
        SolidLine(x0, y0, sx, sy, xMajor, major, minor);
        return;
    }
    if (xMajor) {
        WalkLine(first, last, major, minor, [&](long long i, long long step) {
            PenPixel(static_cast<int>(x0 + i * sx), static_cast<int>(y0 + sy * step), true,
                     static_cast<int>(i));
        });
    } else {
        WalkLine(first, last, major, minor, [&](long long i, long long step) {
            PenPixel(static_cast<int>(x0 + sx * step), static_cast<int>(y0 + i * sy), false,
                     static_cast<int>(i));
        });
    }
}

void Canvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    QPainter& painter = Painter();
    // The bitmap's resolution sets the text's size in pixels.
    const QFontMetrics metrics(PlotFont(fontPoints_), &bitmap_);
    x *= scale_;
    y *= scale_;
    if (brushStyle_ == BrushStyle::Solid)
        painter.fillRect(x, y, metrics.horizontalAdvance(text), metrics.height(),
                         QColor::fromRgb(brushColor_));
    painter.setPen(QColor::fromRgb(fontColor_));
    painter.drawText(x, y + metrics.ascent(), text);
}

int Canvas::TextWidth(const QString& text) {
    const QFontMetrics metrics(PlotFont(fontPoints_), &bitmap_);
    return (metrics.horizontalAdvance(text) + scale_ / 2) / scale_;
}

void Canvas::Draw(int x, int y, const QImage& source) {
    QImage converted = source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
    if (scale_ != 1) {
        converted = converted.scaled(converted.size() * scale_);
        x *= scale_;
        y *= scale_;
    }
    const int pixelsWide = width_ * scale_, pixelsHigh = height_ * scale_;
    const int left = std::max(x, 0), right = std::min(x + converted.width(), pixelsWide);
    if (right <= left) return;
    for (int row = std::max(y, 0); row < std::min(y + converted.height(), pixelsHigh); ++row) {
        const auto* from = reinterpret_cast<const QRgb*>(converted.constScanLine(row - y));
        std::memcpy(rows_ + static_cast<std::ptrdiff_t>(row) * stride_ + left, from + (left - x),
                    static_cast<size_t>(right - left) * sizeof(QRgb));
    }
}

}  // namespace tonalyx::plots
