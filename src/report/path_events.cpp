// The block-by-block event search over each segment of one channel.
#include "report/path_events.h"

#include "report/segment_model.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tonalyx::report {

namespace {

constexpr double BurstSigmas = 10.0;     // a sample this far off the model is an event
constexpr double BlockRmsRatio = 3.0;    // a block this much above its floor is looked at
constexpr double FittedCostRatio = 4.0;  // of the floor: a shift that explains what follows
constexpr double FloorPercentile = 0.25;
constexpr double SilentShare = 0.1;         // of the model's power: a stretch that is a gap
constexpr int LargestSmallShift = 64;       // whole frames tried each way besides the markers' step
constexpr double EdgeGuardSeconds = 0.025;  // beyond the fades: a filter's ringing at the ends
constexpr int MaxExtensionBlocks = 24;      // how far a long gap is followed

long long BlockFrames(int rate) { return rate > 48000 ? 2048 : 1024; }

struct Span {
    long long first = 0, last = 0;  // capture frames first .. last - 1
};

// The part of segment `index` between its fades, in capture frames.
Span SteadySpan(const SequenceLayout& layout, const SequenceTiming& timing, int index) {
    const SequenceSegment& s = layout.segments[static_cast<size_t>(index)];
    const double ramp = (0.005 + EdgeGuardSeconds) * layout.settings.rate;
    const long long lag = timing.LagAt(index);
    return {
        static_cast<long long>(std::ceil(timing.CaptureFrame(s.start + ramp, lag))),
        static_cast<long long>(std::floor(timing.CaptureFrame(s.start + s.frames - ramp, lag)))};
}

// One channel of one segment under its model.
class SegmentSearch {
  public:
    SegmentSearch(const SegmentModel& model, std::span<const double> x, Span span, double rail,
                  int rate)
        : model_(model), x_(x), span_(span), rail_(rail), block_(BlockFrames(rate)) {}

    // Shifts tried besides the small ones: the step the markers around the
    // segment show.
    void AlsoTry(long long shift) { stepCandidates_.push_back(shift); }
    // Searches the segment; events and splices are appended.
    void Run(ChannelEvents& out, int channel);

  private:
    struct BlockFit {
        std::vector<double> coefficients;
        double rms = 0.0, worst = 0.0;
        double signal = 0.0;  // rms of the model's own frames
        bool clipped = false;
    };
    struct Shift {
        bool explained = false;  // one alignment explains what follows
        long long by = 0;        // whole frames, relative to the present one
        long long after = 0;     // where what follows was looked at
    };
    BlockFit Fit(long long from, long long count) const;
    std::vector<double> Prediction(const std::vector<double>& coefficients, long long from,
                                   long long count, long long shift) const;
    // x - model over from .. from + count - 1 with `shift`.
    std::vector<double> Residual(const std::vector<double>& coefficients, long long from,
                                 long long count, long long shift) const;
    double Cost(const std::vector<double>& coefficients, long long from, long long count,
                long long shift) const;
    void MeasureFloor();
    // The floor under a block whose model has this rms: the noise, or the
    // model's own shortfall where it grows with the signal (distortion).
    double FloorFor(double signal) const { return std::max(noise_, shortfall_ * signal); }
    Shift FindShift(long long at, const std::vector<double>& before, double floor) const;
    // Looks at the flagged block from `at`; returns the first frame to go on from.
    long long Characterise(long long at, const std::vector<double>& before, double floor,
                           ChannelEvents& out, int channel);
    long long Burst(long long at, long long to, const std::vector<double>& before, double floor,
                    ChannelEvents& out, int channel);
    long long ShiftEvent(long long at, const Shift& shift, const std::vector<double>& before,
                         ChannelEvents& out, int channel);

    const SegmentModel& model_;
    std::span<const double> x_;
    Span span_;
    double rail_;
    long long block_;
    long long shift_ = 0;     // whole frames gained since the segment's marker
    long long consumed_ = 0;  // frames before it belong to an event already told
    double noise_ = 0.0, shortfall_ = 0.0;
    std::vector<long long> stepCandidates_;
    // Working space of the fits, kept from block to block.
    mutable std::vector<double> rows_, predicted_;
    // The fits of the floor's pass, by block start, for blocks fitted again
    // with no shift.
    std::map<long long, BlockFit> firstPass_;
};

SegmentSearch::BlockFit SegmentSearch::Fit(long long from, long long count) const {
    BlockFit fit;
    model_.Rows(from, static_cast<int>(count), shift_, rows_);
    const std::span<const double> values = x_.subspan(static_cast<size_t>(from), count);
    for (double v : values) fit.clipped = fit.clipped || std::abs(v) >= rail_;
    fit.coefficients = FitRows(rows_, values, model_.Columns());
    Predict(rows_, fit.coefficients, model_.Columns(), predicted_);
    double sum = 0.0, signal = 0.0;
    for (long long i = 0; i < count; ++i) {
        const double e = values[i] - predicted_[i];
        sum += e * e;
        signal += predicted_[i] * predicted_[i];
        fit.worst = std::max(fit.worst, std::abs(e));
    }
    fit.rms = std::sqrt(sum / count);
    fit.signal = std::sqrt(signal / count);
    return fit;
}

std::vector<double> SegmentSearch::Prediction(const std::vector<double>& coefficients,
                                              long long from, long long count,
                                              long long shift) const {
    std::vector<double> predicted;
    model_.Rows(from, static_cast<int>(count), shift, rows_);
    Predict(rows_, coefficients, model_.Columns(), predicted);
    return predicted;
}

std::vector<double> SegmentSearch::Residual(const std::vector<double>& coefficients, long long from,
                                            long long count, long long shift) const {
    std::vector<double> e = Prediction(coefficients, from, count, shift);
    for (long long i = 0; i < count; ++i) e[i] = x_[from + i] - e[i];
    return e;
}

double SegmentSearch::Cost(const std::vector<double>& coefficients, long long from, long long count,
                           long long shift) const {
    model_.Rows(from, static_cast<int>(count), shift, rows_);
    Predict(rows_, coefficients, model_.Columns(), predicted_);
    double sum = 0.0;
    for (long long i = 0; i < count; ++i) {
        const double e = x_[from + i] - predicted_[i];
        sum += e * e;
    }
    return sum;
}

void SegmentSearch::MeasureFloor() {
    std::vector<double> rms, shortfall;
    for (long long at = span_.first; at + block_ <= span_.last; at += block_) {
        BlockFit fit = firstPass_[at] = Fit(at, block_);
        if (fit.clipped) continue;
        // Where the markers say the segment lost or gained frames, the blocks
        // after that are measured as they line up again: an event early in
        // the segment must not make the floor of the rest.
        for (long long step : stepCandidates_) {
            const long long present = shift_;
            shift_ = step;
            const BlockFit moved = Fit(at, block_);
            shift_ = present;
            if (moved.rms < fit.rms) fit = moved;
        }
        rms.push_back(fit.rms);
        if (fit.signal > 0.0) shortfall.push_back(fit.rms / fit.signal);
    }
    auto percentile = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        const size_t k = static_cast<size_t>(FloorPercentile * (v.size() - 1));
        std::nth_element(v.begin(), v.begin() + k, v.end());
        return v[k];
    };
    // Below about -190 dBFS nothing is noise; a floor keeps the test sane
    // on a noiseless path.
    noise_ = std::max(percentile(rms), 3e-10);
    shortfall_ = percentile(shortfall);
}

SegmentSearch::Shift SegmentSearch::FindShift(long long at, const std::vector<double>& before,
                                              double floor) const {
    Shift found;
    for (int extension = 0; extension < MaxExtensionBlocks; ++extension) {
        found.after = at + block_ * (extension + 1);
        long long window = std::min(block_, span_.last - found.after);
        if (window < block_ / 4) {  // the segment ends: the block's last quarter
            found.after = at + block_ - block_ / 4;
            window = block_ / 4;
            extension = MaxExtensionBlocks;
        }
        const double acceptable = FittedCostRatio * floor * floor * window;
        const double still = Cost(before, found.after, window, shift_);
        if (still <= acceptable) {  // the old alignment goes on: a burst, if anything
            found.explained = true;
            found.by = 0;
            return found;
        }
        double best = still;
        long long by = 0;
        auto consider = [&](long long shift) {
            const double cost = Cost(before, found.after, window, shift_ + shift);
            if (cost < best) best = cost, by = shift;
        };
        for (long long s = -LargestSmallShift; s <= LargestSmallShift; ++s)
            if (s != 0) consider(s);
        for (long long s : stepCandidates_) consider(s);
        if (best <= acceptable) {
            found.explained = true;
            found.by = by;
            return found;
        }
    }
    return found;
}

long long SegmentSearch::Burst(long long at, long long to, const std::vector<double>& before,
                               double floor, ChannelEvents& out, int channel) {
    const long long from = std::max({span_.first, at - block_ / 2, consumed_});
    if (to <= from) return at + block_;
    const std::vector<double> stay = Residual(before, from, to - from, shift_);
    long long first = -1, last = -1;
    for (long long n = from; n < to; ++n)
        if (std::abs(stay[n - from]) > BurstSigmas * floor) {
            if (first < 0) first = n;
            last = n;
        }
    if (first < 0) return at + block_;  // a noisy block, nothing more
    const std::vector<double> model = Prediction(before, first, last - first + 1, shift_);
    double heard = 0.0, expected = 0.0;
    for (long long n = first; n <= last; ++n) {
        heard += x_[n] * x_[n];
        expected += model[n - first] * model[n - first];
    }
    PathEvent event;
    event.channel = channel;
    event.kind = heard < SilentShare * expected ? EventKind::Gap : EventKind::Click;
    event.frame = first;
    event.frames = last - first + 1;
    out.events.push_back(event);
    out.splices.push_back({first, last - first + 1, model});
    consumed_ = last + 1;
    return std::max(last + 1, at + 1);
}

long long SegmentSearch::ShiftEvent(long long at, const Shift& shift,
                                    const std::vector<double>& before, ChannelEvents& out,
                                    int channel) {
    // Where the recording leaves the old alignment for the new one: the
    // frame that makes the two-piece fit best.
    const long long from = std::max({span_.first, at - block_ / 2, consumed_});
    const long long to = std::min(span_.last, shift.after + block_);
    const long long count = to - from;
    const std::vector<double> stay = Residual(before, from, count, shift_);
    const std::vector<double> moved = Residual(before, from, count, shift_ + shift.by);
    std::vector<double> stayRun(count + 1, 0.0), movedRest(count + 1, 0.0),
        silentRun(count + 1, 0.0);
    for (long long i = 0; i < count; ++i) {
        stayRun[i + 1] = stayRun[i] + stay[i] * stay[i];
        silentRun[i + 1] = silentRun[i] + x_[from + i] * x_[from + i];
    }
    for (long long i = count; i-- > 0;) movedRest[i] = movedRest[i + 1] + moved[i] * moved[i];
    long long change = 0;
    double least = -1.0;
    bool gap = false;
    for (long long k = 0; k <= count; ++k) {
        const double split = stayRun[k] + movedRest[k];
        if (least < 0.0 || split < least) least = split, change = k, gap = false;
        // Frames put in as silence: frames k .. k + shift - 1 are zeros.
        if (shift.by > 0 && k + shift.by <= count) {
            const double withGap =
                stayRun[k] + (silentRun[k + shift.by] - silentRun[k]) + movedRest[k + shift.by];
            if (withGap < least) least = withGap, change = k, gap = true;
        }
    }
    PathEvent event;
    event.channel = channel;
    event.frame = from + change;
    event.frames = std::llabs(shift.by);
    event.kind = shift.by < 0 ? EventKind::Drop : gap ? EventKind::Gap : EventKind::Repeat;
    out.events.push_back(event);
    // The lost frames as the old alignment would have had them, or the
    // frames put in taken out.
    out.splices.push_back(
        shift.by < 0 ? Splice{event.frame, 0, Prediction(before, event.frame, -shift.by, shift_)}
                     : Splice{event.frame, shift.by, {}});
    shift_ += shift.by;
    consumed_ = event.frame + std::max(0LL, shift.by);
    return std::max(consumed_, at + 1);
}

long long SegmentSearch::Characterise(long long at, const std::vector<double>& before, double floor,
                                      ChannelEvents& out, int channel) {
    const Shift shift = FindShift(at, before, floor);
    if (!shift.explained)  // nothing lines up again: the whole stretch is spoiled
        return Burst(at, std::min(span_.last, shift.after + block_), before, floor, out, channel);
    if (shift.by == 0) return Burst(at, shift.after, before, floor, out, channel);
    return ShiftEvent(at, shift, before, out, channel);
}

void SegmentSearch::Run(ChannelEvents& out, int channel) {
    MeasureFloor();
    consumed_ = span_.first;
    std::vector<double> before;
    long long at = span_.first;
    while (at + block_ / 4 <= span_.last) {
        const long long count = std::min(block_, span_.last - at);
        const auto known = firstPass_.find(at);
        const BlockFit fit = shift_ == 0 && count == block_ && known != firstPass_.end()
                                 ? known->second
                                 : Fit(at, count);
        if (fit.clipped) {
            at += count;
            continue;
        }
        const double floor = FloorFor(fit.signal);
        if (fit.worst <= BurstSigmas * floor && fit.rms <= BlockRmsRatio * floor) {
            before = fit.coefficients;
            at += count;
            continue;
        }
        // Nothing clean before it in this segment: the block's first quarter
        // stands for the path.
        if (before.empty()) before = Fit(at, block_ / 4).coefficients;
        // Go on after the event, fitted afresh.
        at = Characterise(at, before, floor, out, channel);
    }
}

}  // namespace

ChannelEvents FindChannelEvents(const SequenceLayout& layout, const SequenceTiming& timing,
                                std::span<const double> capture, int channel, double rail) {
    ChannelEvents out;
    const int rate = layout.settings.rate;
    const long long size = static_cast<long long>(capture.size());
    for (int k = 0; k < static_cast<int>(layout.segments.size()); ++k) {
        Span span = SteadySpan(layout, timing, k);
        span.first = std::max(0LL, span.first);
        span.last = std::min(size, span.last);
        if (span.last - span.first < BlockFrames(rate)) continue;
        const SegmentModel model(layout, timing, k, span.first, span.last);
        SegmentSearch search(model, capture, span, rail, rate);
        const long long step = timing.LagAt(k + 1) - timing.LagAt(k);
        if (step != 0) search.AlsoTry(step);
        search.Run(out, channel);
        out.segment.resize(out.events.size(), k);
    }
    for (PathEvent& e : out.events) e.seconds = static_cast<double>(e.frame) / rate;
    return out;
}

namespace {

// The whole frames an event moves what follows it by.
long long ShiftOf(const Splice& s) { return s.remove - static_cast<long long>(s.insert.size()); }

long long SegmentShift(const ChannelEvents& c, int segment) {
    long long shift = 0;
    for (size_t i = 0; i < c.events.size(); ++i)
        if (c.segment[i] == segment) shift += ShiftOf(c.splices[i]);
    return shift;
}

}  // namespace

void ReconcileWithMarkers(const SequenceLayout& layout, const SequenceTiming& timing,
                          ChannelEvents (&channels)[2]) {
    const int rate = layout.settings.rate;
    for (int k = 0; k < static_cast<int>(layout.segments.size()); ++k) {
        if (!timing.Marker(k + 1)) continue;
        const long long step = timing.LagAt(k + 1) - timing.LagAt(k);
        const long long shift[2] = {SegmentShift(channels[0], k), SegmentShift(channels[1], k)};
        for (int c = 0; c < 2; ++c) {
            if (shift[c] == step) continue;
            ChannelEvents& here = channels[c];
            const ChannelEvents& there = channels[1 - c];
            if (shift[1 - c] == step && step != 0) {
                // The other channel shows where the frames went.
                for (size_t i = 0; i < there.events.size(); ++i) {
                    if (there.segment[i] != k || ShiftOf(there.splices[i]) == 0) continue;
                    PathEvent e = there.events[i];
                    e.channel = c;
                    Splice splice = there.splices[i];
                    std::fill(splice.insert.begin(), splice.insert.end(), 0.0);
                    here.events.push_back(e);
                    here.splices.push_back(splice);
                    here.segment.push_back(k);
                }
                continue;
            }
            const long long unexplained = step - shift[c];
            const long long at = SteadySpan(layout, timing, k).last;
            PathEvent e;
            e.channel = c;
            e.frame = at;
            e.seconds = static_cast<double>(at) / rate;
            e.frames = std::llabs(unexplained);
            e.kind = unexplained < 0 ? EventKind::Drop : EventKind::Repeat;
            here.events.push_back(e);
            here.splices.push_back(
                {at, std::max(0LL, unexplained),
                 std::vector<double>(static_cast<size_t>(std::max(0LL, -unexplained)), 0.0)});
            here.segment.push_back(k);
        }
    }
}

std::vector<double> UndoEvents(std::span<const double> capture,
                               const std::vector<Splice>& splices) {
    std::vector<Splice> ordered = splices;
    std::sort(ordered.begin(), ordered.end(),
              [](const Splice& a, const Splice& b) { return a.frame < b.frame; });
    std::vector<double> out;
    out.reserve(capture.size() + 4096);
    long long at = 0;
    const long long size = static_cast<long long>(capture.size());
    for (const Splice& s : ordered) {
        const long long frame = std::clamp(s.frame, at, size);
        out.insert(out.end(), capture.begin() + at, capture.begin() + frame);
        out.insert(out.end(), s.insert.begin(), s.insert.end());
        at = std::min(size, frame + s.remove);
    }
    out.insert(out.end(), capture.begin() + at, capture.end());
    return out;
}

std::vector<PathEvent> MergeChannelEvents(const std::vector<PathEvent>& left,
                                          const std::vector<PathEvent>& right) {
    std::vector<PathEvent> merged = left;
    for (const PathEvent& r : right) {
        bool same = false;
        for (PathEvent& l : merged) {
            if (l.channel == 0 && l.kind == r.kind && l.frames == r.frames &&
                std::llabs(l.frame - r.frame) <= 2) {
                l.channel = -1;
                same = true;
                break;
            }
        }
        if (!same) merged.push_back(r);
    }
    std::sort(merged.begin(), merged.end(),
              [](const PathEvent& a, const PathEvent& b) { return a.frame < b.frame; });
    return merged;
}

}  // namespace tonalyx::report
