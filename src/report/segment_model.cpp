// Regressors per segment kind and the block fit (normal equations, Cholesky).
#include "report/segment_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonalyx::report {

namespace {

constexpr int MultitoneTaps = 8;  // each side of the centre: 17 in all
// Beyond the taps, the rendered sequence squared and cubed: a path's
// memoryless second- and third-order distortion, whose products of the many
// tones would otherwise stand out of the floor at the multitone's peaks.
constexpr int DistortionColumns = 2;
constexpr long long RenderMargin = 256;    // frames rendered beyond the segment each side
constexpr double HighestToneShare = 0.49;  // of the sample rate

// The tones a segment holds and its strongest products, nominal Hz. Weaker
// products of the path stay in what is left over, as its floor.
std::vector<double> SegmentTones(SegmentKind kind) {
    switch (kind) {
        case SegmentKind::Silence:
        case SegmentKind::Multitone:
            return {};
        case SegmentKind::Tone:
            return {ReportToneHz, 2 * ReportToneHz, 3 * ReportToneHz};
        case SegmentKind::LowTone:
            return {ReportToneHz};
        case SegmentKind::Smpte:
            return {SmpteLowHz, SmpteHighHz, SmpteHighHz - SmpteLowHz, SmpteHighHz + SmpteLowHz};
        case SegmentKind::Ccif:
            return {CcifLowHz, CcifHighHz, CcifHighHz - CcifLowHz};
        case SegmentKind::LeftOnly:
        case SegmentKind::RightOnly:
        case SegmentKind::ChannelOnly:
            return {CrosstalkFrequenciesHz[0], CrosstalkFrequenciesHz[1],
                    CrosstalkFrequenciesHz[2]};
    }
    return {};
}

}  // namespace

SegmentModel::SegmentModel(const SequenceLayout& layout, const SequenceTiming& timing, int segment,
                           long long first, long long last)
    : rate_(layout.settings.rate) {
    const SequenceSegment& s = layout.segments[static_cast<size_t>(segment)];
    if (s.kind == SegmentKind::Multitone) {
        taps_ = MultitoneTaps;
        columns_ = 2 * taps_ + 1 + DistortionColumns;
        // The sequence at the capture clock, placed from the segment's
        // marker, with room for the taps and for the shifts tried.
        const long long markerStep = std::llabs(timing.LagAt(segment + 1) - timing.LagAt(segment));
        renderedFirst_ = first - RenderMargin - markerStep;
        const long long frames = last - first + 2 * (RenderMargin + markerStep);
        const StereoSignal r = RenderSequenceSpan(
            layout, 1.0 / timing.ratio,
            timing.intercept + static_cast<double>(timing.LagAt(segment)), renderedFirst_, frames);
        rendered_ = r.left;
        return;
    }
    for (double f : SegmentTones(s.kind))
        if (f < HighestToneShare * rate_) hz_.push_back(f / timing.ratio);
    columns_ = 1 + 2 * static_cast<int>(hz_.size());
}

void SegmentModel::Rows(long long from, int count, long long shift,
                        std::vector<double>& rows) const {
    rows.assign(static_cast<size_t>(count) * columns_, 0.0);
    const long long start = from - shift;  // where the sequence stands
    if (taps_ > 0) {
        const long long size = static_cast<long long>(rendered_.size());
        for (int i = 0; i < count; ++i) {
            double* row = &rows[static_cast<size_t>(i) * columns_];
            for (int j = -taps_; j <= taps_; ++j) {
                const long long at = start + i - j - renderedFirst_;
                row[j + taps_] = at >= 0 && at < size ? rendered_[static_cast<size_t>(at)] : 0.0;
            }
            const double centre = row[taps_];
            row[2 * taps_ + 1] = centre * centre;
            row[2 * taps_ + 2] = centre * centre * centre;
        }
        return;
    }
    for (int i = 0; i < count; ++i) rows[static_cast<size_t>(i) * columns_] = 1.0;
    for (size_t k = 0; k < hz_.size(); ++k) {
        const double omega = 2.0 * std::numbers::pi * hz_[k] / rate_;
        const std::complex<double> step = std::polar(1.0, omega);
        std::complex<double> z = std::polar(1.0, omega * static_cast<double>(start));
        for (int i = 0; i < count; ++i) {
            double* row = &rows[static_cast<size_t>(i) * columns_];
            row[1 + 2 * k] = z.real();
            row[2 + 2 * k] = z.imag();
            z *= step;
        }
    }
}

std::vector<double> FitRows(std::span<const double> rows, std::span<const double> values,
                            int columns) {
    const size_t m = static_cast<size_t>(columns);
    const size_t count = values.size();
    std::vector<double> g(m * m, 0.0), b(m, 0.0);
    for (size_t i = 0; i < count; ++i) {
        const double* row = &rows[i * m];
        for (size_t p = 0; p < m; ++p) {
            b[p] += row[p] * values[i];
            for (size_t q = 0; q <= p; ++q) g[p * m + q] += row[p] * row[q];
        }
    }
    double largest = 0.0;
    for (size_t p = 0; p < m; ++p) largest = std::max(largest, g[p * m + p]);
    for (size_t p = 0; p < m; ++p) g[p * m + p] += 1e-12 * largest + 1e-300;
    // Cholesky: g = L L^T in the lower triangle.
    for (size_t p = 0; p < m; ++p) {
        for (size_t q = 0; q <= p; ++q) {
            double sum = g[p * m + q];
            for (size_t k = 0; k < q; ++k) sum -= g[p * m + k] * g[q * m + k];
            g[p * m + q] = p == q ? std::sqrt(std::max(sum, 1e-300)) : sum / g[q * m + q];
        }
    }
    std::vector<double> x(m);
    for (size_t p = 0; p < m; ++p) {
        double sum = b[p];
        for (size_t k = 0; k < p; ++k) sum -= g[p * m + k] * x[k];
        x[p] = sum / g[p * m + p];
    }
    for (size_t p = m; p-- > 0;) {
        double sum = x[p];
        for (size_t k = p + 1; k < m; ++k) sum -= g[k * m + p] * x[k];
        x[p] = sum / g[p * m + p];
    }
    return x;
}

void Predict(std::span<const double> rows, std::span<const double> coefficients, int columns,
             std::vector<double>& out) {
    const size_t m = static_cast<size_t>(columns);
    const size_t count = rows.size() / m;
    out.assign(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (size_t p = 0; p < m; ++p) sum += rows[i * m + p] * coefficients[p];
        out[i] = sum;
    }
}

}  // namespace tonalyx::report
