// Panel plot layout, colour schemes and the zoom trackbars' axis scales.
#include "plots/color_scheme.h"

#include "core/state.h"
#include "plots/canvas.h"
#include "plots/panel_bitmaps.h"

namespace {

struct SchemeColors {
    uint32_t background;
    TracePair traces[3];
};

constexpr SchemeColors DarkScheme{
    DarkBackground, {{0x00FFFF, 0x00FF00}, {0x00FFFF, 0x00FF00}, {0x00FFFF, 0x00FF00}}};
constexpr SchemeColors LightScheme{
    LightBackground, {{0x000000, 0x00AF00}, {0x00B4B4, 0x009600}, {0x00B4B4, 0x009600}}};

constexpr int ScalePositions = 7;
constexpr float WaveTimeScales[ScalePositions] = {10.0f, 5.0f, 2.0f, 1.0f, 0.5f, 0.2f, 0.1f};
constexpr int AmpScales[ScalePositions] = {1, 2, 5, 10, 20, 50, 100};  // percent
constexpr int FreqSpanPositions = 5;
constexpr int FreqSpans[FreqSpanPositions] = {20, 10, 5, 2, 1};  // kHz

}  // namespace

void ApplyColorScheme(int imageWidth, int imageHeight) {
    PlotLeft = 25;
    PlotRight = imageWidth - 16;
    PlotTop = 16;
    PlotBottom = imageHeight - 25;
    for (int panel = 1; panel <= 2; ++panel) {
        SizePlotBitmap(WaveBitmap[panel], imageWidth, imageHeight);
        SizePlotBitmap(SpecBitmap[panel], imageWidth, imageHeight);
    }
    PlotQuarterRow = PlotTop + (PlotBottom - PlotTop) / 4;
    PlotMidRow = PlotTop + (2 * (PlotBottom - PlotTop)) / 4;
    PlotThreeQuarterRow = PlotTop + (3 * (PlotBottom - PlotTop)) / 4;

    // Only 1 and 2 are offered; anything else (a hand-edited setting) is the default.
    if (ColorScheme < 1 || ColorScheme > 2) ColorScheme = 1;
    const SchemeColors& scheme = ColorScheme == 1 ? DarkScheme : LightScheme;
    PlotBackground = scheme.background;
    for (int i = 0; i < 3; ++i) TraceColor[i] = scheme.traces[i];
}

void ApplyColorScheme() {
    ApplyColorScheme(PanelImageWidth, PanelImageHeight);
}

void SetAxisScale(int panel, int position, bool isTimeOrFrequencyAxis, bool isWaveform) {
    if (panel < 1 || panel > 2 || position < 1) return;
    const int row = position - 1;
    if (isWaveform) {
        if (row >= ScalePositions) return;
        if (isTimeOrFrequencyAxis)
            WaveTimeScale[panel] = WaveTimeScales[row];
        else
            WaveAmpScale[panel] = AmpScales[row];
    } else if (isTimeOrFrequencyAxis) {
        if (row < FreqSpanPositions) SpecFreqSpan[panel] = FreqSpans[row];
    } else if (row < ScalePositions) {
        SpecAmpScale[panel] = AmpScales[row];
    }
}
