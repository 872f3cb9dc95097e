// Marker search, chirp fit and the clock through the markers.
#include "report/sequence_timing.h"

#include "report/spectrum_tools.h"

#include <algorithm>
#include <cmath>

namespace tonalyx::report {

namespace {

constexpr double MarkerFoundShare = 0.5;      // of the strongest correlation peak
constexpr double MarkerKeptShare = 0.25;      // a later marker weaker than this is missing
constexpr double MarkerSearchShare = 0.1;     // of the distance to the marker, each side
constexpr double MarkerSearchSeconds = 0.15;  // more each side: a lost or repeated block
constexpr int ChirpFitPasses = 8;
constexpr int RecentreFrames = 400;  // each side, for the chirp as the capture's clock stretches it

long long PeakIn(const std::vector<double>& e, long long from, long long to) {
    from = std::max(0LL, from);
    to = std::min(static_cast<long long>(e.size()) - 1, to);
    long long best = -1;
    for (long long n = from; n <= to; ++n)
        if (best < 0 || e[n] > e[best]) best = n;
    return best;
}

// The peak of the energy between frames, on a parabola through its neighbours.
double Parabolic(const std::vector<double>& e, long long n) {
    if (n <= 0 || n + 1 >= static_cast<long long>(e.size())) return static_cast<double>(n);
    const double y0 = e[n - 1], y1 = e[n], y2 = e[n + 1];
    const double den = y0 - 2.0 * y1 + y2;
    return den < 0.0 ? n + 0.5 * (y0 - y2) / den : static_cast<double>(n);
}

struct Line {
    double intercept = 0.0, slope = 1.0;
};

// Least-squares line through (x, y); slope 1 through the one point when alone.
Line FitLine(const std::vector<double>& x, const std::vector<double>& y) {
    Line line;
    const size_t n = x.size();
    if (n == 1) {
        line.intercept = y[0] - x[0];
        return line;
    }
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) mx += x[i] / n, my += y[i] / n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    line.slope = sxy / sxx;
    line.intercept = my - line.slope * mx;
    return line;
}

// Moves a marker's start to the best match of the chirp as the capture's
// clock stretches it: a chirp correlated with one at another rate peaks
// away from its start (by frames, for a conversion between nominal rates).
void RecentreOnStretchedChirp(const SequenceLayout& layout, const StereoSignal& capture,
                              double ratio, FoundMarker& marker) {
    const long long size = capture.Frames();
    const long long length = static_cast<long long>(std::ceil(layout.markerFrames * ratio));
    std::vector<double> chirp(static_cast<size_t>(length));
    for (long long n = 0; n < length; ++n)
        chirp[static_cast<size_t>(n)] = MarkerValue(layout, static_cast<double>(n) / ratio);
    const long long centre = std::llround(marker.frame);
    std::vector<double> energy(2 * RecentreFrames + 1, 0.0);
    for (int d = -RecentreFrames; d <= RecentreFrames; ++d) {
        for (int c = 0; c < 2; ++c) {
            double sum = 0.0;
            const std::vector<double>& x = capture.Channel(c);
            for (long long n = 0; n < length; ++n) {
                const long long at = centre + d + n;
                if (at >= 0 && at < size) sum += x[at] * chirp[static_cast<size_t>(n)];
            }
            energy[d + RecentreFrames] += sum * sum;
        }
    }
    const long long best = PeakIn(energy, 0, 2 * RecentreFrames);
    marker.frame = static_cast<double>(centre - RecentreFrames) + Parabolic(energy, best);
}

// Places one marker between frames: the start `at` and the per-channel gains
// that make gain * chirp((n - at) / ratio) closest to the recording, by
// Gauss-Newton steps from the correlation's estimate.
void FitChirp(const SequenceLayout& layout, const StereoSignal& capture, double ratio,
              FoundMarker& marker) {
    const long long size = capture.Frames();
    const double length = static_cast<double>(layout.markerFrames) * ratio;
    for (int pass = 0; pass < ChirpFitPasses; ++pass) {
        const long long from = std::max(0LL, static_cast<long long>(std::floor(marker.frame)) - 2);
        const long long to =
            std::min(size, static_cast<long long>(std::ceil(marker.frame + length)) + 2);
        double mm = 0.0, xm[2] = {}, ss = 0.0, rs[2] = {}, xs[2] = {}, ms = 0.0;
        for (long long n = from; n < to; ++n) {
            double slope = 0.0;
            const double m =
                MarkerValue(layout, (static_cast<double>(n) - marker.frame) / ratio, &slope);
            slope /= ratio;
            mm += m * m;
            ss += slope * slope;
            ms += m * slope;
            for (int c = 0; c < 2; ++c) {
                xm[c] += capture.Channel(c)[n] * m;
                xs[c] += capture.Channel(c)[n] * slope;
            }
        }
        if (mm <= 0.0) return;
        // Gains for the present start; then the step of the start that the
        // residual's projection on the chirp's slope asks for:
        // d/d(at) of g m((n - at) / ratio) is -g slope.
        double num = 0.0, den = 0.0;
        for (int c = 0; c < 2; ++c) {
            const double g = xm[c] / mm;
            marker.gain[c] = g;
            rs[c] = xs[c] - g * ms;  // residual against the slope
            num += -g * rs[c];
            den += g * g * ss;
        }
        if (den <= 0.0) return;
        const double step = std::clamp(num / den, -0.5, 0.5);
        marker.frame += step;
        if (std::abs(step) < 1e-6) break;
    }
}

// The median of the ratios of neighbouring markers' distances: untouched by
// a step between two of them.
double MedianRatio(const std::vector<double>& nominal, const std::vector<double>& found) {
    std::vector<double> ratios;
    for (size_t i = 1; i < found.size(); ++i)
        ratios.push_back((found[i] - found[i - 1]) / (nominal[i] - nominal[i - 1]));
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
}

}  // namespace

long long SequenceTiming::LagAt(int index) const {
    long long lag = 0;
    for (const FoundMarker& m : markers)
        if (m.index <= index) lag = m.lag;
    return lag;
}

const FoundMarker* SequenceTiming::Marker(int index) const {
    for (const FoundMarker& m : markers)
        if (m.index == index) return &m;
    return nullptr;
}

namespace {

// The nominal start of every found marker.
std::vector<double> NominalStarts(const SequenceLayout& layout, const SequenceTiming& timing) {
    std::vector<double> nominal;
    for (const FoundMarker& m : timing.markers)
        nominal.push_back(static_cast<double>(layout.markerStarts[m.index]));
    return nominal;
}

std::vector<double> FoundStarts(const SequenceTiming& timing) {
    std::vector<double> found;
    for (const FoundMarker& m : timing.markers) found.push_back(m.frame);
    return found;
}

// Step 1: the markers by correlation, each where the markers before it say
// it should be, placed on a parabola through the correlation's peak.
void FindMarkers(const SequenceLayout& layout, const StereoSignal& capture,
                 SequenceTiming& timing) {
    const int rate = layout.settings.rate;
    const long long size = capture.Frames();
    // Both channels' correlation with the marker, as energy: a channel of
    // inverted polarity adds rather than cancels.
    const std::vector<double> e =
        CrossCorrelationEnergy(capture.left, capture.right, MarkerWaveform(layout));
    const long long strongest = PeakIn(e, 0, size - 1);
    const double top = strongest >= 0 ? e[strongest] : 0.0;
    long long first = -1;
    for (long long n = 0; n < size && first < 0 && top > 0.0; ++n)
        if (e[n] >= MarkerFoundShare * MarkerFoundShare * top)
            first = PeakIn(e, n, n + layout.markerFrames);
    if (top <= 0.0 || first < 0) {
        timing.failure = QStringLiteral("No marker was found in the recording: nothing came back.");
        return;
    }
    auto keep = [&](int index, long long at) {
        FoundMarker m;
        m.index = index;
        m.frame = Parabolic(e, at);
        m.strength = std::sqrt(e[at]);
        timing.markers.push_back(m);
    };
    keep(0, first);
    for (size_t k = 1; k < layout.markerStarts.size(); ++k) {
        const std::vector<double> nominal = NominalStarts(layout, timing);
        const Line line = FitLine(nominal, FoundStarts(timing));
        const double m = static_cast<double>(layout.markerStarts[k]);
        const double predicted = line.intercept + line.slope * m;
        const long long reach = static_cast<long long>(MarkerSearchShare * (m - nominal.back()) +
                                                       MarkerSearchSeconds * rate);
        const long long at =
            PeakIn(e, std::llround(predicted) - reach, std::llround(predicted) + reach);
        if (at < 0 || e[at] < MarkerKeptShare * MarkerKeptShare * top) {
            timing.markerMissing = true;
            continue;
        }
        keep(static_cast<int>(k), at);
    }
    if (timing.markers.size() < 2)
        timing.failure = QStringLiteral(
            "Only one marker was found: the recording does not hold the test sequence.");
}

// Step 2: the clock from neighbouring markers (the median of their ratios is
// untouched by a step between two of them), every marker placed exactly on
// that clock by its chirp, the whole-frame steps between markers (a stretch
// lost or repeated) kept apart, and the line through the rest.
void FitClock(const SequenceLayout& layout, const StereoSignal& capture, SequenceTiming& timing) {
    const std::vector<double> nominal = NominalStarts(layout, timing);
    double ratio = MedianRatio(nominal, FoundStarts(timing));
    for (FoundMarker& m : timing.markers) {
        if (std::abs(ratio - 1.0) > 1e-3) RecentreOnStretchedChirp(layout, capture, ratio, m);
        FitChirp(layout, capture, ratio, m);
    }
    ratio = MedianRatio(nominal, FoundStarts(timing));
    const double first = timing.markers[0].frame - ratio * nominal[0];
    std::vector<double> corrected;
    for (size_t i = 0; i < timing.markers.size(); ++i) {
        FoundMarker& m = timing.markers[i];
        m.lag = std::llround(m.frame - ratio * nominal[i] - first);
        corrected.push_back(m.frame - static_cast<double>(m.lag));
    }
    const Line line = FitLine(nominal, corrected);
    timing.intercept = line.intercept;
    timing.ratio = line.slope;
}

}  // namespace

SequenceTiming FindSequenceTiming(const SequenceLayout& layout, const StereoSignal& capture) {
    SequenceTiming timing;
    FindMarkers(layout, capture, timing);
    if (!timing.failure.isEmpty()) return timing;
    FitClock(layout, capture, timing);
    timing.ok = true;
    return timing;
}

}  // namespace tonalyx::report
