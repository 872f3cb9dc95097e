// Averaged spectrum chart: up to four averaged spectra in dB over 10 Hz .. 20 kHz.
#include "plots/average_plot.h"

#include "core/audio_lock.h"
#include "core/number_format.h"
#include "core/state.h"
#include "plots/canvas.h"
#include "plots/plot_frame.h"

#include <mutex>

namespace {

constexpr int AverageLastBin = 1857;  // highest bin of the chart (just below 20 kHz)

// Bins 0 .. 1857 of the four averages, copied under AudioLock so that the
// drawing itself runs without it. [source 1..2][channel 1..2][bin]
float AverageCopy[3][3][AverageLastBin + 1];

void CopyAverages() {
    std::lock_guard<std::recursive_mutex> lock(AudioLock);
    for (int source = 1; source <= 2; ++source)
        for (int channel = 1; channel <= 2; ++channel)
            for (int k = 0; k <= AverageLastBin; ++k)
                AverageCopy[source][channel][k] = SpectrumAverage[source][channel][k];
}

void DrawCurve(Canvas& canvas, const float* average, uint32_t color, int L, int T, int R, int B) {
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(color);
    canvas.MoveTo(L, DbY(average[0], T, B));
    for (int k = 1; k <= AverageLastBin; ++k)
        canvas.LineTo(LogFreqX(k * BinWidth, L, R), DbY(average[k], T, B));
}

QString GeneratorDescription() {
    QString text = QStringLiteral("Generator:");
    if (WaveSine)
        text += QStringLiteral("Sine");
    else if (WaveNoise)
        text += QStringLiteral("White Noise");
    else if (WavePulse)
        text += QStringLiteral("Short Pulses");
    if (WaveSine)
        text += QStringLiteral(" L-") + FixedText(FreqLeft, 0) + QStringLiteral("Hz, R-") +
                FixedText(FreqRight, 0) + QStringLiteral("Hz");
    return text;
}

}  // namespace

void DrawSpecAverLn(QImage& bitmap) {
    if (bitmap.isNull()) SizePlotBitmap(bitmap, TestImageWidth, TestImageHeight);
    CopyAverages();
    Canvas canvas(bitmap);
    const int L = TestLeft, R = TestRight, T = TestTop, B = TestBottom;

    DrawPlotFrame(canvas, canvas.Width(), canvas.Height(), L, T, R, B);
    canvas.SetFontColor(ColorBlack);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.TextOut(L + 15, T - 15, QStringLiteral("Averaged Spectrum: "));

    QString sourceText;
    if (GeneratorOn) {
        sourceText = GeneratorDescription();
        canvas.TextOut(L + 125, T - 15, sourceText);
    }
    if (InputOpen[1]) {
        sourceText = SourceName[1];
        canvas.TextOut(L + 125, T - 15, sourceText);
    }
    const int x2 = L + 200 + (sourceText.isEmpty() ? 0 : canvas.TextWidth(sourceText));
    if (InputOpen[2]) canvas.TextOut(x2 + 25, T - 15, SourceName[2]);

    DrawLogDbAxes(canvas, L, T, R, B);

    if (AverageShowGenerator) {
        DrawCurve(canvas, AverageCopy[1][1], TraceColor[0].Right, L, T, R, B);
        DrawCurve(canvas, AverageCopy[1][2], TraceColor[0].Left, L, T, R, B);
    }
    if (AverageShowDevice) {
        DrawCurve(canvas, AverageCopy[2][1], TraceColor[2].Left, L, T, R, B);
        DrawCurve(canvas, AverageCopy[2][2], TraceColor[2].Right, L, T, R, B);
    }
    canvas.SetPenStyle(PenStyle::Solid);
    canvas.SetPenWidth(1);
}
