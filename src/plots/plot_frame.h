// What all plots share: the filled background with its grey bevel frame, the
// heading and legend of the panel plots, and the logarithmic frequency / dB
// axes of the three log charts. UI thread.
#pragma once

#include "core/engine.h"
#include "plots/canvas.h"

#include <QString>

#include <cstdint>

namespace tonalyx::plots {

inline constexpr uint32_t GridSilver = 0xC0C0C0;  // dotted grid lines
inline constexpr double LogAxisLowHz = 10.0;
inline constexpr double LogAxisHighHz = 20000.0;

// Fills the bitmap with PlotBackground and draws the grey bevel around the plot
// area (left, top)..(right, bottom).
void DrawPlotFrame(const Engine& engine, Canvas& canvas, int width, int height, int left, int top,
                   int right, int bottom);

// Title (titleForGenerator for panel 1 with the generator on, else titlePrefix +
// SourceName[panel]) and the Left/Right colour legend, plus the generator
// frequencies for panel 1 playing sines.
void DrawPanelHeader(const Engine& engine, Canvas& canvas, int panel,
                     const QString& titleForGenerator, const QString& titlePrefix);

// "[dB]", the dB labels, the frequency labels 10 .. 20k, "Frequency [Hz]" and the
// dotted grid of 5 horizontal and 27 vertical lines.
void DrawLogDbAxes(const Engine& engine, Canvas& canvas, int left, int top, int right, int bottom);

// The curve of the three log charts: from (left, DbY(values[0])) a line
// through (LogFreqX(frequencyOf(k)), DbY(values[k])) for k = 1 .. lastIndex,
// in the canvas's current pen.
template <typename FrequencyOf>
void DrawLogDbCurve(Canvas& canvas, const float* values, int lastIndex, FrequencyOf frequencyOf,
                    int left, int top, int right, int bottom);

// The decibels from the top to the bottom of a log chart: 0 .. -120 dBFS as
// designed, or a range of the user's or of the data's (the sweep chart).
struct DbRange {
    double topDb = 0.0;
    double bottomDb = -120.0;
    bool IsFullRange() const { return topDb == 0.0 && bottomDb == -120.0; }
};
// The dB labels, axis title, frequency labels and grid for `range`: labels at
// a step of 1, 2 or 5 times a power of ten giving at most six divisions. The
// full range draws exactly what DrawLogDbAxes draws.
void DrawLogDbAxes(const Engine& engine, Canvas& canvas, int left, int top, int right, int bottom,
                   const DbRange& range);
// Row of amplitude v on a chart of `range`: below the range on `bottom`, above
// it above `top` (not clamped); the full range gives DbY.
int DbY(double v, int top, int bottom, const DbRange& range);
// A range that holds levels from lowDb to highDb with some room: whole
// multiples of 5 dB, at least 10 dB high, within +20 .. -160 dB.
DbRange RangeAround(double lowDb, double highDb);

// Column of frequency f (Hz) on the 10 Hz .. 20 kHz log axis; not clamped.
int LogFreqX(double f, int left, int right);
// Row of amplitude v (sample units) on the 0 .. -120 dB axis; below the floor on
// `bottom`, above full scale above `top` (not clamped).
int DbY(double v, int top, int bottom);

// The same curve with the columns already known: columnOf(k) gives the
// column of point k (the live spectrum keeps its bins' columns between refreshes).
template <typename ColumnOf>
void DrawLogDbColumns(Canvas& canvas, const float* values, int lastIndex, ColumnOf columnOf,
                      int left, int top, int bottom) {
    canvas.MoveTo(left, DbY(values[0], top, bottom));
    for (int k = 1; k <= lastIndex; ++k) canvas.LineTo(columnOf(k), DbY(values[k], top, bottom));
}

template <typename FrequencyOf>
void DrawLogDbCurve(Canvas& canvas, const float* values, int lastIndex, FrequencyOf frequencyOf,
                    int left, int top, int right, int bottom) {
    DrawLogDbColumns(
        canvas, values, lastIndex, [&](int k) { return LogFreqX(frequencyOf(k), left, right); },
        left, top, bottom);
}

}  // namespace tonalyx::plots
