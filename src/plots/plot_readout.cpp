#include "plots/plot_readout.h"

#include "core/number_format.h"
#include "core/state.h"

#include <cmath>

namespace {

constexpr double FullScaleUnits = 32768.0;  // sample units of 1 FS on the waveform
constexpr double DbSpan = 120.0;            // the log spectrum's 0 .. -120 dBFS
constexpr double LogAxisLowHz = 10.0, LogAxisHighHz = 20000.0;

QString HertzText(double hz) {
    return FixedText(hz, hz < 100.0 ? 1 : 0) + QStringLiteral(" Hz");
}

QString WaveformReadout(int panel, int x, int y) {
    const int L = CurrentEngine().display.plotLeft, R = CurrentEngine().display.plotRight, T = CurrentEngine().display.plotTop, B = CurrentEngine().display.plotBottom;
    const double ms = (x - L) * CurrentEngine().display.waveTimeScale[panel] * 10.0 / (R - L);
    const bool split = CurrentEngine().display.splitChannels[panel];
    // The rows per sample unit the waveform is drawn with.
    const double sy = (B - T - 1) * 100.0 / (CurrentEngine().display.waveAmpScale[panel] * (split ? 131072.0 : 65536.0));
    const int zeroRow = !split ? CurrentEngine().display.plotMidRow : y <= CurrentEngine().display.plotMidRow ? CurrentEngine().display.plotQuarterRow : CurrentEngine().display.plotThreeQuarterRow;
    const double fullScale = (zeroRow - y) / sy / FullScaleUnits;
    QString text = FixedText(ms, ms < 1.0 ? 3 : 2) + QStringLiteral(" ms, ") +
                   FixedText(fullScale, 3) + QStringLiteral(" FS");
    if (split) text += y <= CurrentEngine().display.plotMidRow ? QStringLiteral(" (left)") : QStringLiteral(" (right)");
    return text;
}

QString LogSpectrumReadout(int x, int y) {
    const int L = CurrentEngine().display.plotLeft, R = CurrentEngine().display.plotRight, T = CurrentEngine().display.plotTop, B = CurrentEngine().display.plotBottom;
    const double hz =
        LogAxisLowHz * std::exp((x - L) * std::log(LogAxisHighHz / LogAxisLowHz) / (R - L));
    const double db = (B - y) * DbSpan / (B - T) - DbSpan;
    return HertzText(hz) + QStringLiteral(", ") + FixedText(db, 1) + QStringLiteral(" dBFS");
}

QString LinearSpectrumReadout(int panel, int x, int y) {
    const int L = CurrentEngine().display.plotLeft, R = CurrentEngine().display.plotRight, T = CurrentEngine().display.plotTop, B = CurrentEngine().display.plotBottom;
    const double hz = (x - L) * CurrentEngine().display.specFreqSpan[panel] * 1000.0 / (R - L);
    const double percent = (B - y) * static_cast<double>(CurrentEngine().display.specAmpScale[panel]) / (B - T);
    return HertzText(hz) + QStringLiteral(", ") + FixedText(percent, percent < 10.0 ? 2 : 1) +
           QStringLiteral(" % FS");
}

}  // namespace

QString PlotReadout(PanelPlot plot, int panel, int x, int y) {
    if (panel < 1 || panel > 2 || CurrentEngine().display.plotRight <= CurrentEngine().display.plotLeft || CurrentEngine().display.plotBottom <= CurrentEngine().display.plotTop) return {};
    if (x < CurrentEngine().display.plotLeft || x > CurrentEngine().display.plotRight || y < CurrentEngine().display.plotTop || y > CurrentEngine().display.plotBottom) return {};
    switch (plot) {
        case PanelPlot::Waveform:
            return WaveformReadout(panel, x, y);
        case PanelPlot::LogScaleSpectrum:
            return LogSpectrumReadout(x, y);
        case PanelPlot::LinearScaleSpectrum:
            return LinearSpectrumReadout(panel, x, y);
    }
    return {};
}
