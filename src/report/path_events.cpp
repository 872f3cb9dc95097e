// The block-by-block event search over each segment of one channel.
#include "report/path_events.h"

#include "report/segment_model.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double BurstSigmas = 8.0;   // a sample this far off the model is an event
constexpr double BlockRmsRatio = 2.0;  // a block this much above the floor is looked at
constexpr double FittedCostRatio = 4.0;  // of the floor: a shift that explains what follows
constexpr double FloorPercentile = 0.25;
constexpr double SilentShare = 0.1;   // of the model's power: a stretch that is a gap
constexpr int LargestSmallShift = 64;  // whole frames tried each way besides the markers' step
constexpr double EdgeGuardSeconds = 0.025;  // beyond the fades: a filter's ringing at the ends
constexpr int MaxExtensionBlocks = 24;  // how far a long gap is followed

long long BlockFrames(int rate) {
    return rate > 48000 ? 2048 : 1024;
}

struct Span {
    long long first = 0, last = 0;  // capture frames first .. last - 1
};

// The part of segment `index` between its fades, in capture frames.
Span SteadySpan(const SequenceLayout& layout, const SequenceTiming& timing, int index) {
    const SequenceSegment& s = layout.segments[static_cast<size_t>(index)];
    const double ramp = (0.005 + EdgeGuardSeconds) * layout.settings.rate;
    const long long lag = timing.LagAt(index);
    return {static_cast<long long>(std::ceil(timing.CaptureFrame(s.start + ramp, lag))),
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
    void Run(ChannelEvents& out, int channel, int rate);
    long long Shift() const { return shift_; }

  private:
    struct BlockFit {
        std::vector<double> coefficients;
        double rms = 0.0, worst = 0.0;
        bool clipped = false;
    };
    BlockFit Fit(long long from, long long count) const;
    // x - model over from .. from + count - 1 with `shift`.
    std::vector<double> Residual(const std::vector<double>& coefficients, long long from,
                                 long long count, long long shift) const;
    std::vector<double> Prediction(const std::vector<double>& coefficients, long long from,
                                   long long count, long long shift) const;
    double Cost(const std::vector<double>& coefficients, long long from, long long count,
                long long shift) const;
    double Floor();
    // Looks at the flagged block from `at`; returns the first frame to go on from.
    long long Characterise(long long at, const std::vector<double>& before, ChannelEvents& out,
                           int channel, int rate);

    const SegmentModel& model_;
    std::span<const double> x_;
    // Working space of the fits, kept from block to block.
    mutable std::vector<double> rows_, predicted_;
    // The fits of the floor's pass, by block start, for blocks fitted again
    // with no shift.
    std::map<long long, BlockFit> firstPass_;
    Span span_;
    double rail_;
    long long block_;
    long long shift_ = 0;
    double sigma_ = 0.0;
    std::vector<long long> stepCandidates_;
};

SegmentSearch::BlockFit SegmentSearch::Fit(long long from, long long count) const {
    BlockFit fit;
    model_.Rows(from, static_cast<int>(count), shift_, rows_);
    const std::span<const double> values = x_.subspan(static_cast<size_t>(from), count);
    for (double v : values) fit.clipped = fit.clipped || std::abs(v) >= rail_;
    fit.coefficients = FitRows(rows_, values, model_.Columns());
    Predict(rows_, fit.coefficients, model_.Columns(), predicted_);
    double sum = 0.0;
    for (long long i = 0; i < count; ++i) {
        const double e = values[i] - predicted_[i];
        sum += e * e;
        fit.worst = std::max(fit.worst, std::abs(e));
    }
    fit.rms = std::sqrt(sum / count);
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

std::vector<double> SegmentSearch::Residual(const std::vector<double>& coefficients,
                                            long long from, long long count,
                                            long long shift) const {
    std::vector<double> e = Prediction(coefficients, from, count, shift);
    for (long long i = 0; i < count; ++i) e[i] = x_[from + i] - e[i];
    return e;
}

double SegmentSearch::Cost(const std::vector<double>& coefficients, long long from,
                           long long count, long long shift) const {
    model_.Rows(from, static_cast<int>(count), shift, rows_);
    Predict(rows_, coefficients, model_.Columns(), predicted_);
    double sum = 0.0;
    for (long long i = 0; i < count; ++i) {
        const double e = x_[from + i] - predicted_[i];
        sum += e * e;
    }
    return sum;
}

double SegmentSearch::Floor() {
    std::vector<double> rms;
    for (long long at = span_.first; at + block_ <= span_.last; at += block_) {
        const BlockFit& fit = firstPass_[at] = Fit(at, block_);
        if (!fit.clipped) rms.push_back(fit.rms);
    }
    if (rms.empty()) return 0.0;
    const size_t k = static_cast<size_t>(FloorPercentile * (rms.size() - 1));
    std::nth_element(rms.begin(), rms.begin() + k, rms.end());
    // Below about -190 dBFS nothing is noise; a floor keeps the test sane
    // on a noiseless path.
    return std::max(rms[k], 3e-10);
}

long long SegmentSearch::Characterise(long long at, const std::vector<double>& before,
                                      ChannelEvents& out, int channel, int rate) {
    const long long end = span_.last;
    const double floorCost = sigma_ * sigma_;
    // What follows the flagged block: the first stretch that one shift
    // explains, looked for further on while none does (a long gap).
    long long bestShift = 0, after = at + block_;
    bool explained = false;
    for (int extension = 0; extension < MaxExtensionBlocks && !explained; ++extension) {
        after = at + block_ * (extension + 1);
        long long window = std::min(block_, end - after);
        if (window < block_ / 4) {  // the segment ends: the block's last quarter
            after = at + block_ - block_ / 4;
            window = block_ / 4;
            extension = MaxExtensionBlocks;
        }
        const double acceptable = FittedCostRatio * floorCost * window;
        double best = Cost(before, after, window, shift_);
        bestShift = 0;
        if (best <= acceptable) {  // the old alignment goes on: a burst, if anything
            explained = true;
            break;
        }
        auto consider = [&](long long shift) {
            const double cost = Cost(before, after, window, shift_ + shift);
            if (cost < best) best = cost, bestShift = shift;
        };
        for (long long s = -LargestSmallShift; s <= LargestSmallShift; ++s)
            if (s != 0) consider(s);
        for (long long s : stepCandidates_) consider(s);
        explained = best <= acceptable;
        if (!explained) continue;
        // A shift that does no better than none is none.
        if (bestShift != 0 &&
            Cost(before, after, window, shift_) <= 1.5 * best + floorCost * window)
            bestShift = 0;
    }
    const long long from = std::max(span_.first, at - block_ / 2);
    const long long to = std::min(end, after + block_);
    const std::vector<double> stay = Residual(before, from, to - from, shift_);
    PathEvent event;
    event.channel = channel;
    Splice splice;
    if (!explained || bestShift == 0) {
        // A burst: the samples off the model by more than the floor allows.
        long long first = -1, last = -1;
        const long long burstEnd = explained ? after : to;
        for (long long n = from; n < burstEnd; ++n)
            if (std::abs(stay[n - from]) > BurstSigmas * sigma_) {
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
        event.kind = heard < SilentShare * expected ? EventKind::Gap : EventKind::Click;
        event.frame = first;
        event.frames = last - first + 1;
        splice = {first, last - first + 1, model};
        out.events.push_back(event);
        out.splices.push_back(splice);
        return last + 1;
    }
    // A shift: where the recording leaves the old alignment for the new one,
    // the frame that makes the two-piece fit best.
    const std::vector<double> moved = Residual(before, from, to - from, shift_ + bestShift);
    const long long count = to - from;
    std::vector<double> stayRun(count + 1, 0.0), movedRest(count + 1, 0.0), silentRun(count + 1, 0.0);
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
        if (bestShift > 0 && k + bestShift <= count) {
            const double withGap = stayRun[k] + (silentRun[k + bestShift] - silentRun[k]) +
                                   movedRest[k + bestShift];
            if (withGap < least) least = withGap, change = k, gap = true;
        }
    }
    event.frame = from + change;
    event.frames = std::llabs(bestShift);
    event.kind = bestShift < 0 ? EventKind::Drop : gap ? EventKind::Gap : EventKind::Repeat;
    if (bestShift < 0) {
        // The lost frames, as the old alignment would have had them.
        splice = {event.frame, 0, Prediction(before, event.frame, -bestShift, shift_)};
    } else {
        splice = {event.frame, bestShift, {}};
    }
    out.events.push_back(event);
    out.splices.push_back(splice);
    shift_ += bestShift;
    (void)rate;
    return std::max(event.frame + std::max(0LL, bestShift), at) + 1;
}

void SegmentSearch::Run(ChannelEvents& out, int channel, int rate) {
    sigma_ = Floor();
    if (sigma_ <= 0.0) return;
    std::vector<double> before;
    long long at = span_.first;
    while (at + block_ / 4 <= span_.last) {
        const long long count = std::min(block_, span_.last - at);
        const auto known = firstPass_.find(at);
        const BlockFit fit = shift_ == 0 && count == block_ && known != firstPass_.end()
                                 ? known->second
                                 : Fit(at, count);
        const bool clean = fit.worst <= BurstSigmas * sigma_ && fit.rms <= BlockRmsRatio * sigma_;
        if (fit.clipped) {
            at += count;
            continue;
        }
        if (clean) {
            before = fit.coefficients;
            at += count;
            continue;
        }
        if (before.empty()) {
            // Nothing clean before it in this segment: the block's first
            // quarter stands for the path.
            before = Fit(at, block_ / 4).coefficients;
        }
        const long long next = Characterise(at, before, out, channel, rate);
        // Go on from a block boundary after the event, fitted afresh.
        at = std::max(next, at + 1);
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
        const size_t before = out.events.size();
        search.Run(out, channel, rate);
        // The markers around the segment moved apart by more than the events
        // found in it: something happened where nothing was looked at (in a
        // fade or around the marker after it).
        const long long unexplained = step - search.Shift();
        if (timing.Marker(k + 1) && unexplained != 0) {
            PathEvent event;
            event.channel = channel;
            event.frame = span.last;
            event.frames = std::llabs(unexplained);
            event.kind = unexplained < 0 ? EventKind::Drop : EventKind::Repeat;
            out.events.push_back(event);
            out.splices.push_back(
                {span.last, std::max(0LL, unexplained),
                 std::vector<double>(static_cast<size_t>(std::max(0LL, -unexplained)), 0.0)});
        }
        (void)before;
    }
    for (PathEvent& e : out.events) e.seconds = static_cast<double>(e.frame) / rate;
    return out;
}

std::vector<double> UndoEvents(std::span<const double> capture, const std::vector<Splice>& splices) {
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
