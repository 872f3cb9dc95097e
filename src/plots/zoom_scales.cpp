// The zoom trackbars' axis scales, position 1 first.
#include "plots/zoom_scales.h"

#include "core/engine.h"

namespace tonalyx::plots {

namespace {

constexpr int ScalePositions = 7;
constexpr float WaveTimeScales[ScalePositions] = {10.0f, 5.0f, 2.0f, 1.0f, 0.5f, 0.2f, 0.1f};
constexpr int AmpScales[ScalePositions] = {1, 2, 5, 10, 20, 50, 100};  // percent
constexpr int FreqSpanPositions = 5;
constexpr int FreqSpans[FreqSpanPositions] = {20, 10, 5, 2, 1};  // kHz

}  // namespace

void SetAxisScale(Engine& engine, int panel, int position, bool isTimeOrFrequencyAxis,
                  bool isWaveform) {
    if (panel < 1 || panel > 2 || position < 1) return;
    const int row = position - 1;
    if (isWaveform) {
        if (row >= ScalePositions) return;
        if (isTimeOrFrequencyAxis)
            engine.display.waveTimeScale[panel] = WaveTimeScales[row];
        else
            engine.display.waveAmpScale[panel] = AmpScales[row];
    } else if (isTimeOrFrequencyAxis) {
        if (row < FreqSpanPositions) engine.display.specFreqSpan[panel] = FreqSpans[row];
    } else if (row < ScalePositions) {
        engine.display.specAmpScale[panel] = AmpScales[row];
    }
}

}  // namespace tonalyx::plots
