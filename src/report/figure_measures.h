// The report's figures, one measurement per segment of the sequence, as pure
// functions of a recorded channel: the tone (level, harmonics, THD, THD+N),
// the silence (noise, weighted noise, DC), the -60 dBFS tone (dynamic range),
// the multitone (response), the two IMD pairs and crosstalk. Each takes the
// analysis window in capture frames and the capture clock. Any thread.
#pragma once

#include "report/report_results.h"
#include "report/spectrum_tools.h"

#include <span>
#include <vector>

namespace tonalyx::report {

// Where a segment's analysis window lies in the capture, and the clock the
// capture runs on (a tone of f Hz in the sequence is heard at f / ratio).
struct CaptureWindow {
    long long first = 0;
    long long length = 0;
    int rate = 44100;
    double ratio = 1.0;

    double Hz(double nominal) const { return nominal / ratio; }
};

struct SequenceTiming;
// The analysis window of segment `index` of the layout in the capture.
CaptureWindow SegmentWindow(const SequenceLayout& layout, const SequenceTiming& timing, int index);

inline constexpr double BandLowHz = 20.0, BandHighHz = 20000.0;

struct ToneMeasurement {
    double levelDbfs = 0.0;
    double fundamentalPower = 0.0;  // mean square
    std::optional<Measured> harmonic[HarmonicCount];
    Measured thd, thdn;
    PowerSpectrum spectrum;
};
ToneMeasurement MeasureTone(std::span<const double> x, const CaptureWindow& w);

struct NoiseMeasurement {
    Measured noise, weighted;
    double dcOffset = 0.0;
    PowerSpectrum spectrum;
};
// `segmentFrames` frames per averaged spectrum.
NoiseMeasurement MeasureNoise(std::span<const double> x, const CaptureWindow& w,
                              long long segmentFrames, Weighting weighting);

struct LowToneMeasurement {
    Measured thdnWeighted, dynamicRange;
};
LowToneMeasurement MeasureLowTone(std::span<const double> x, const CaptureWindow& w,
                                  Weighting weighting);

struct ResponseMeasurement {
    std::vector<CurvePoint> points;
    double minDb = 0.0, maxDb = 0.0;
    std::optional<double> lowCornerHz, highCornerHz;
};
ResponseMeasurement MeasureResponse(std::span<const double> x, const CaptureWindow& w,
                                    const std::vector<double>& multitoneHz);

struct IntermodulationMeasurement {
    Measured order2, order3, total;
    PowerSpectrum spectrum;
};
// SMPTE RP120 / DIN 45403: f1 low, f2 high; per order the amplitude sum of
// f2 - n f1 and f2 + n f1 relative to f2; total as the rms of the orders.
IntermodulationMeasurement MeasureSmpte(std::span<const double> x, const CaptureWindow& w);
// IEC 60268-3 difference-frequency distortion: d2 = f2 - f1, d3 = 2 f1 - f2
// with 2 f2 - f1 (where the rate carries it), relative to the sum of the
// two tones' amplitudes.
IntermodulationMeasurement MeasureDifferenceFrequency(std::span<const double> x,
                                                      const CaptureWindow& w);

// Crosstalk into `here` while only `there` plays CrosstalkFrequenciesHz.
struct CrosstalkMeasurement {
    Measured db[3];
    double herePower[3] = {}, therePower[3] = {};  // the tones' mean squares
};
CrosstalkMeasurement MeasureCrosstalk(std::span<const double> here, std::span<const double> there,
                                      const CaptureWindow& w);

// dBFS per bin with the window's gain corrected, so that a tone's peak reads
// its level, thinned to the highest bin of each small band of a log axis
// from 10 Hz to half the rate.
std::vector<CurvePoint> PlotPoints(const PowerSpectrum& spectrum);

// Percent from a dB figure of an amplitude ratio.
inline double PercentOf(double db) { return 100.0 * std::pow(10.0, db / 20.0); }

}  // namespace tonalyx::report
