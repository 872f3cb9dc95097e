// One function per segment of the sequence.
#include "report/figure_measures.h"

#include "report/noise_bounds.h"

#include <algorithm>
#include <cmath>

namespace tonalyx::report {

namespace {

constexpr int MultitoneLobeBins = 8;
constexpr int PlotBuckets = 800;
constexpr double PlotLowHz = 10.0;
constexpr double TopOfBandShare = 0.98;  // of half the rate: the highest product looked at

// dBFS of a mean square: a full-scale sine (mean square 1/2) is 0 dBFS.
Measured DbfsOfMeanSquare(double meanSquare) {
    return meanSquare > 0.0 ? Measured::Value(10.0 * std::log10(2.0 * meanSquare))
                            : Measured::Silence();
}

// A band power relative to a reference power, silent at zero.
Measured BandRatio(double power, double reference) {
    return power > 0.0 && reference > 0.0 ? Measured::Value(10.0 * std::log10(power / reference))
                                          : Measured::Silence();
}

double TopHz(const CaptureWindow& w) { return TopOfBandShare * w.rate / 2.0; }

}  // namespace

ToneMeasurement MeasureTone(std::span<const double> x, const CaptureWindow& w) {
    ToneMeasurement m;
    m.spectrum = MakePowerSpectrum(x, w.first, w.length, w.rate);
    const PowerSpectrum& s = m.spectrum;
    m.fundamentalPower = s.TonePower(w.Hz(ReportToneHz));
    m.levelDbfs = 10.0 * std::log10(std::max(2.0 * m.fundamentalPower, 1e-40));
    std::vector<ProductPower> harmonics;
    for (int h = 2; h <= 10; ++h) {
        if (h * ReportToneHz >= TopHz(w)) continue;
        harmonics.push_back(MeasureProduct(s, w.Hz(h * ReportToneHz)));
        m.harmonic[h - 2] = PowerRatioDb(harmonics.back(), m.fundamentalPower);
    }
    m.thd = PowerRatioDb(CombineProducts(harmonics), m.fundamentalPower);
    const double rest = s.BandPower(BandLowHz, BandHighHz, Weighting::None, {w.Hz(ReportToneHz)});
    m.thdn = BandRatio(rest, m.fundamentalPower);
    return m;
}

NoiseMeasurement MeasureNoise(std::span<const double> x, const CaptureWindow& w,
                              long long segmentFrames, Weighting weighting) {
    NoiseMeasurement m;
    m.spectrum = MakeAveragedPowerSpectrum(x, w.first, w.length, segmentFrames, w.rate);
    m.noise = DbfsOfMeanSquare(m.spectrum.BandPower(BandLowHz, BandHighHz, Weighting::None));
    m.weighted = DbfsOfMeanSquare(m.spectrum.BandPower(BandLowHz, BandHighHz, weighting));
    double sum = 0.0;
    long long count = 0;
    for (long long n = std::max(0LL, w.first);
         n < std::min<long long>(static_cast<long long>(x.size()), w.first + w.length);
         ++n, ++count)
        sum += x[n];
    m.dcOffset = count > 0 ? sum / count : 0.0;
    return m;
}

LowToneMeasurement MeasureLowTone(std::span<const double> x, const CaptureWindow& w,
                                  Weighting weighting) {
    LowToneMeasurement m;
    const PowerSpectrum s = MakePowerSpectrum(x, w.first, w.length, w.rate);
    const double tone = s.TonePower(w.Hz(ReportToneHz));
    const double rest = s.BandPower(BandLowHz, BandHighHz, weighting, {w.Hz(ReportToneHz)});
    m.thdnWeighted = BandRatio(rest, tone);
    // AES17: the noise and distortion under a -60 dBFS tone, referred to
    // full scale (mean square 1/2).
    m.dynamicRange =
        rest > 0.0 ? Measured::Value(-10.0 * std::log10(2.0 * rest)) : Measured::Silence();
    return m;
}

ResponseMeasurement MeasureResponse(std::span<const double> x, const CaptureWindow& w,
                                    const std::vector<double>& multitoneHz) {
    ResponseMeasurement m;
    const PowerSpectrum s = MakePowerSpectrum(x, w.first, w.length, w.rate);
    double reference = 0.0;
    std::vector<double> powers;
    for (double hz : multitoneHz) {
        powers.push_back(s.TonePower(w.Hz(hz), MultitoneLobeBins, false));
        if (hz == 1000.0) reference = powers.back();
    }
    for (size_t k = 0; k < powers.size(); ++k)
        m.points.push_back({multitoneHz[k], powers[k] > 0.0 && reference > 0.0
                                                ? 10.0 * std::log10(powers[k] / reference)
                                                : -400.0});
    for (const CurvePoint& p : m.points) {
        m.minDb = std::min(m.minDb, p.db);
        m.maxDb = std::max(m.maxDb, p.db);
    }
    // -3 dB points: the first crossing going out from 1 kHz, interpolated on
    // a log frequency axis.
    size_t ref = 0;
    while (ref < m.points.size() && m.points[ref].hz != 1000.0) ++ref;
    auto crossing = [&](size_t a, size_t b) {
        const double t = (-3.0 - m.points[a].db) / (m.points[b].db - m.points[a].db);
        return std::exp(std::log(m.points[a].hz) +
                        t * (std::log(m.points[b].hz) - std::log(m.points[a].hz)));
    };
    for (size_t k = ref; k + 1 < m.points.size() && !m.highCornerHz; ++k)
        if (m.points[k + 1].db < -3.0) m.highCornerHz = crossing(k, k + 1);
    for (size_t k = ref; k > 0 && k < m.points.size() && !m.lowCornerHz; --k)
        if (m.points[k - 1].db < -3.0) m.lowCornerHz = crossing(k, k - 1);
    return m;
}

IntermodulationMeasurement MeasureSmpte(std::span<const double> x, const CaptureWindow& w) {
    IntermodulationMeasurement m;
    m.spectrum = MakePowerSpectrum(x, w.first, w.length, w.rate);
    const PowerSpectrum& s = m.spectrum;
    const double carrier = std::sqrt(2.0 * s.TonePower(w.Hz(SmpteHighHz)));
    Measured orders[2];
    for (int n = 1; n <= 2; ++n) {
        const ProductPower pair[2] = {MeasureProduct(s, w.Hz(SmpteHighHz - n * SmpteLowHz)),
                                      MeasureProduct(s, w.Hz(SmpteHighHz + n * SmpteLowHz))};
        orders[n - 1] = AmplitudeSumDb(pair, carrier);
    }
    m.order2 = orders[0];
    m.order3 = orders[1];
    m.total = RootSumSquareDb(orders);
    return m;
}

IntermodulationMeasurement MeasureDifferenceFrequency(std::span<const double> x,
                                                      const CaptureWindow& w) {
    IntermodulationMeasurement m;
    m.spectrum = MakePowerSpectrum(x, w.first, w.length, w.rate);
    const PowerSpectrum& s = m.spectrum;
    const double sum = std::sqrt(2.0 * s.TonePower(w.Hz(CcifLowHz))) +
                       std::sqrt(2.0 * s.TonePower(w.Hz(CcifHighHz)));
    const ProductPower second[1] = {MeasureProduct(s, w.Hz(CcifHighHz - CcifLowHz))};
    m.order2 = AmplitudeSumDb(second, sum);
    std::vector<ProductPower> third{MeasureProduct(s, w.Hz(2 * CcifLowHz - CcifHighHz))};
    if (2 * CcifHighHz - CcifLowHz < TopHz(w))
        third.push_back(MeasureProduct(s, w.Hz(2 * CcifHighHz - CcifLowHz)));
    m.order3 = AmplitudeSumDb(third, sum);
    const Measured orders[2] = {m.order2, m.order3};
    m.total = RootSumSquareDb(orders);
    return m;
}

CrosstalkMeasurement MeasureCrosstalk(std::span<const double> here, std::span<const double> there,
                                      const CaptureWindow& w) {
    CrosstalkMeasurement m;
    const PowerSpectrum h = MakePowerSpectrum(here, w.first, w.length, w.rate);
    const PowerSpectrum t = MakePowerSpectrum(there, w.first, w.length, w.rate);
    for (int k = 0; k < 3; ++k) {
        const double hz = w.Hz(CrosstalkFrequenciesHz[k]);
        const ProductPower leaked = MeasureProduct(h, hz);
        m.herePower[k] = h.TonePower(hz);
        m.therePower[k] = t.TonePower(hz);
        m.db[k] =
            m.therePower[k] > 0.0 ? PowerRatioDb(leaked, m.therePower[k]) : Measured::Silence();
    }
    return m;
}

std::vector<CurvePoint> PlotPoints(const PowerSpectrum& s) {
    std::vector<CurvePoint> points;
    const double top = s.rate / 2.0;
    const double step = std::log(top / PlotLowHz) / PlotBuckets;
    const double gain = ReportWindowNoiseBandwidth();
    long long k = std::max(1LL, static_cast<long long>(std::ceil(s.BinOf(PlotLowHz))));
    const long long last = static_cast<long long>(s.power.size()) - 1;
    for (int b = 0; b < PlotBuckets && k <= last; ++b) {
        const double edge = PlotLowHz * std::exp(step * (b + 1));
        double peak = 0.0;
        long long at = k;
        do {  // at least one bin per band
            if (s.power[k] > peak) peak = s.power[k], at = k;
            ++k;
        } while (k <= last && k * s.binHz < edge);
        points.push_back({at * s.binHz, PowerDb(2.0 * peak * gain)});
    }
    return points;
}

}  // namespace tonalyx::report
