// The double-precision test path and the analytic lines of the polynomial.
#include "synthetic_path.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace tonalyx::report {

double PolynomialA2(double h2Db) { return 2.0 * std::pow(10.0, h2Db / 20.0); }

double PolynomialA3(double h3Db) { return 4.0 * std::pow(10.0, h3Db / 20.0); }

double LowpassMagnitude(double hz, double cornerHz, int rate) {
    const double k = std::tan(std::numbers::pi * cornerHz / rate);
    const double b = k / (1.0 + k), a1 = (k - 1.0) / (k + 1.0);
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    return std::abs(b * (1.0 + z) / (1.0 + a1 * z));
}

void ApplyTimeFaults(StereoSignal& s, const std::vector<TimeFault>& faults) {
    for (const TimeFault& f : faults) {
        for (std::vector<double>* channel : {&s.left, &s.right}) {
            std::vector<double>& x = *channel;
            const auto at = x.begin() + f.frame;
            switch (f.kind) {
                case TimeFault::Drop:
                    x.erase(at, at + f.frames);
                    break;
                case TimeFault::Repeat: {
                    const std::vector<double> again(at - f.frames, at);
                    x.insert(at, again.begin(), again.end());
                    break;
                }
                case TimeFault::Zero:
                    std::fill(at, at + f.frames, 0.0);
                    break;
                case TimeFault::InsertSilence:
                    x.insert(at, static_cast<size_t>(f.frames), 0.0);
                    break;
                case TimeFault::Click:
                    for (long long n = 0; n < f.frames; ++n) x[f.frame + n] += f.clickValue;
                    break;
            }
        }
    }
}

StereoSignal RenderThroughPath(const SequenceLayout& layout, const SyntheticPath& path) {
    const double scale = path.timeScale > 0.0 ? path.timeScale : 1.0 / (1.0 + path.driftPpm * 1e-6);
    StereoSignal s = RenderSequence(
        layout, scale, path.delay,
        static_cast<long long>(std::ceil(path.delay + layout.frames / scale)) + 4410);
    // Below -300 dB a part of the path is not there at all.
    const double k = path.crosstalkDb > -300 ? std::pow(10.0, path.crosstalkDb / 20.0) : 0.0;
    const double a2 = path.h2Db > -300 ? PolynomialA2(path.h2Db) : 0.0;
    const double a3 = path.h3Db > -300 ? PolynomialA3(path.h3Db) : 0.0;
    const double g = std::pow(10.0, path.gainDb / 20.0);
    const double sigma = std::pow(10.0, path.noiseDbfs / 20.0) / std::sqrt(2.0);
    std::mt19937_64 random(path.noiseSeed);
    std::normal_distribution<double> normal(0.0, sigma);
    const double kk = path.lowpassHz > 0 ? std::tan(std::numbers::pi * path.lowpassHz / s.rate) : 0;
    const double b0 = kk / (1.0 + kk), a1 = (kk - 1.0) / (kk + 1.0);
    double x1[2] = {}, y1[2] = {};
    double channelGain[2];
    for (int c = 0; c < 2; ++c)
        channelGain[c] =
            (path.invert[c] ? -1.0 : 1.0) * std::pow(10.0, path.channelGainDb[c] / 20.0);
    for (size_t n = 0; n < s.left.size(); ++n) {
        const double in[2] = {s.left[n], s.right[n]};
        double out[2];
        for (int c = 0; c < 2; ++c) {
            const int from = path.swap ? 1 - c : c;
            double v = in[from] + k * in[1 - from];
            v = g * (v + a2 * v * v + a3 * v * v * v);
            if (path.lowpassHz > 0) {
                const double y = b0 * v + b0 * x1[c] - a1 * y1[c];
                x1[c] = v;
                y1[c] = v = y;
            }
            v = v * channelGain[c] + path.dcOffset[c];
            if (path.noiseDbfs > -300) v += normal(random);
            if (path.clip) v = std::clamp(v, -1.0, 32767.0 / 32768.0);
            out[c] = v;
        }
        s.left[n] = out[0];
        s.right[n] = out[1];
    }
    if (path.dropAt >= 0) ApplyTimeFaults(s, {{TimeFault::Drop, path.dropAt, 4410}});
    ApplyTimeFaults(s, path.faults);
    return s;
}

std::map<long long, double> PolynomialLines(double a, double f1, double b, double f2, double a2,
                                            double a3) {
    using Poly = std::map<std::pair<int, int>, std::complex<double>>;
    // sin = (e^{i} - e^{-i}) / 2i
    const std::complex<double> half = 1.0 / std::complex<double>(0.0, 2.0);
    Poly x{{{1, 0}, a * half}, {{-1, 0}, -a * half}, {{0, 1}, b * half}, {{0, -1}, -b * half}};
    auto times = [](const Poly& p, const Poly& q) {
        Poly r;
        for (const auto& [kp, vp] : p)
            for (const auto& [kq, vq] : q)
                r[{kp.first + kq.first, kp.second + kq.second}] += vp * vq;
        return r;
    };
    const Poly x2 = times(x, x), x3 = times(x2, x);
    Poly y;
    for (const auto& [key, v] : x) y[key] += v;
    for (const auto& [key, v] : x2) y[key] += a2 * v;
    for (const auto& [key, v] : x3) y[key] += a3 * v;
    std::map<long long, double> lines;
    for (const auto& [key, v] : y) {
        const long long hz = std::llround(key.first * f1 + key.second * f2);
        if (hz > 0) lines[hz] += 2.0 * std::abs(v);
    }
    return lines;
}

double ReferenceAWeight(double hz) {
    auto ra = [](double f) {
        const double f2 = f * f;
        return 12194.0 * 12194.0 * f2 * f2 /
               ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                (f2 + 12194.0 * 12194.0));
    };
    const double g = ra(hz) / ra(1000.0);
    return g * g;
}

}  // namespace tonalyx::report
