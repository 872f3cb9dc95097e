#include "plots/plot_readout.h"

#include "core/number_format.h"
#include "core/engine.h"

#include <cmath>

namespace tonalyx::plots {

namespace {

constexpr double FullScaleUnits = 32768.0;  // sample units of 1 FS on the waveform
constexpr double DbSpan = 120.0;            // the log spectrum's 0 .. -120 dBFS
constexpr double LogAxisLowHz = 10.0, LogAxisHighHz = 20000.0;

QString HertzText(double hz, QChar decimal) {
    return FixedText(hz, hz < 100.0 ? 1 : 0, decimal) + QStringLiteral(" Hz");
}

QString WaveformReadout(const Engine& engine, int panel, int x, int y) {
    const QChar decimal = engine.folders.decimalSeparator;
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const double ms = (x - L) * engine.display.waveTimeScale[panel] * 10.0 / (R - L);
    const bool split = engine.display.splitChannels[panel];
    // The rows per sample unit the waveform is drawn with.
    const double sy =
        (B - T - 1) * 100.0 / (engine.display.waveAmpScale[panel] * (split ? 131072.0 : 65536.0));
    const int zeroRow = !split                           ? engine.display.plotMidRow
                        : y <= engine.display.plotMidRow ? engine.display.plotQuarterRow
                                                         : engine.display.plotThreeQuarterRow;
    const double fullScale = (zeroRow - y) / sy / FullScaleUnits;
    QString text = FixedText(ms, ms < 1.0 ? 3 : 2, decimal) + QStringLiteral(" ms, ") +
                   FixedText(fullScale, 3, decimal) + QStringLiteral(" FS");
    if (split)
        text +=
            y <= engine.display.plotMidRow ? QStringLiteral(" (left)") : QStringLiteral(" (right)");
    return text;
}

QString LogSpectrumReadout(const Engine& engine, int x, int y) {
    const QChar decimal = engine.folders.decimalSeparator;
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const double hz =
        LogAxisLowHz * std::exp((x - L) * std::log(LogAxisHighHz / LogAxisLowHz) / (R - L));
    const double db = (B - y) * DbSpan / (B - T) - DbSpan;
    return HertzText(hz, decimal) + QStringLiteral(", ") + FixedText(db, 1, decimal) +
           QStringLiteral(" dBFS");
}

QString LinearSpectrumReadout(const Engine& engine, int panel, int x, int y) {
    const QChar decimal = engine.folders.decimalSeparator;
    const int L = engine.display.plotLeft, R = engine.display.plotRight, T = engine.display.plotTop,
              B = engine.display.plotBottom;
    const double hz = (x - L) * engine.display.specFreqSpan[panel] * 1000.0 / (R - L);
    const double percent =
        (B - y) * static_cast<double>(engine.display.specAmpScale[panel]) / (B - T);
    return HertzText(hz, decimal) + QStringLiteral(", ") +
           FixedText(percent, percent < 10.0 ? 2 : 1, decimal) + QStringLiteral(" % FS");
}

}  // namespace

QString PlotReadout(const Engine& engine, PanelPlot plot, int panel, int x, int y) {
    if (panel < 1 || panel > 2 || engine.display.plotRight <= engine.display.plotLeft ||
        engine.display.plotBottom <= engine.display.plotTop)
        return {};
    if (x < engine.display.plotLeft || x > engine.display.plotRight || y < engine.display.plotTop ||
        y > engine.display.plotBottom)
        return {};
    switch (plot) {
        case PanelPlot::Waveform:
            return WaveformReadout(engine, panel, x, y);
        case PanelPlot::LogScaleSpectrum:
            return LogSpectrumReadout(engine, x, y);
        case PanelPlot::LinearScaleSpectrum:
            return LinearSpectrumReadout(engine, panel, x, y);
    }
    return {};
}

}  // namespace tonalyx::plots
