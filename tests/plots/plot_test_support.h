// Shared fixture and pixel helpers of the plot tests: a fresh shared state with
// the start values, the panel layout and the chosen colour scheme.
#pragma once

#include "core/number_format.h"
#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/color_scheme.h"
#include "plots/panel_bitmaps.h"
#include "support/test_engine.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <set>

inline void PreparePlotState(int scheme = 1) {
    tonalyx::ClearEngine(TestEngine());
    tonalyx::SetStartValues(TestEngine());
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    TestEngine().display.colorScheme = scheme;
    tonalyx::plots::CreatePanelBitmaps(TestEngine());
    tonalyx::plots::ApplyColorScheme(TestEngine());
    for (int k = 0; k < tonalyx::SpectrumRowSize; ++k)
        TestEngine().spectra.binFreq[1][k] = TestEngine().spectra.binFreq[2][k] =
            k * tonalyx::BinWidth;
}

// Colour of a pixel as 0x00BBGGRR.
inline uint32_t ColorAt(const QImage& image, int x, int y) {
    return tonalyx::plots::RgbToColor(image.pixel(x, y));
}

// Rows of column x (between top and bottom, inclusive) that have `color`.
inline std::set<int> RowsWithColor(const QImage& image, int x, uint32_t color, int top,
                                   int bottom) {
    std::set<int> rows;
    for (int y = top; y <= bottom; ++y)
        if (ColorAt(image, x, y) == color) rows.insert(y);
    return rows;
}

// Columns with `color` anywhere in the rows top..bottom.
inline std::set<int> ColumnsWithColor(const QImage& image, uint32_t color, int top, int bottom) {
    std::set<int> columns;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ColorAt(image, x, y) == color) columns.insert(x);
    return columns;
}

// Number of dark (text) pixels inside `area`: every channel below 110, which
// neither the grey bevel (154..250) nor the light background reaches.
inline int InkIn(const QImage& image, const QRect& area) {
    int ink = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1);
             ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110) ++ink;
        }
    return ink;
}
