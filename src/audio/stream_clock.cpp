// The first frame from readings of the server's clock (see stream_clock.h).
#include "stream_clock.h"

#include <algorithm>

namespace tonalyx::audio {

namespace {

// Readings that agree this closely are flat: the device says where it is.
constexpr int64_t FlatNs = 1'000'000;
// Fewer readings than this tell nothing about the spread.
constexpr size_t MinReadings = 20;
// How much further apart the readings around a fall may be when no fall
// came between close ones.
constexpr int64_t BusyCloseFactor = 4;

int64_t Nth(std::vector<int64_t>& values, size_t n) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
    return values[n];
}

}  // namespace

std::optional<int64_t> FirstFrameFromReadings(const std::vector<StreamClockReading>& readings,
                                              StreamDirection direction, int64_t closeNs) {
    if (readings.size() < MinReadings) return std::nullopt;
    std::vector<int64_t> all;
    all.reserve(readings.size());
    for (const StreamClockReading& r : readings) all.push_back(r.firstFrameNs);
    // The height of the saw tooth, from the readings less the few far off
    // (the 5th to the 95th percentile).
    const int64_t low = Nth(all, all.size() / 20), high = Nth(all, all.size() * 19 / 20);
    if (high - low < FlatNs) return Nth(all, all.size() / 2);
    // A fall of at least half the height is a hand-over; a stray reading
    // close to the others falls back by less, and one far off is no part
    // of a fall.
    const int64_t fall = (high - low) / 2;
    // (The percentiles leave a twentieth of the tooth out at either end.)
    const int64_t slack = (high - low) / 10 + FlatNs;
    auto onTheTooth = [&](int64_t v) { return v >= low - slack && v <= high + slack; };
    // The falls with the readings around them at most `within` apart.
    auto estimatesWithin = [&](int64_t within) {
        std::vector<int64_t> estimates;
        for (size_t i = 0; i + 1 < readings.size(); ++i) {
            const StreamClockReading &before = readings[i], &after = readings[i + 1];
            const int64_t between = after.atNs - before.atNs;
            if (before.firstFrameNs - after.firstFrameNs < fall || between > within ||
                !onTheTooth(before.firstFrameNs) || !onTheTooth(after.firstFrameNs))
                continue;
            estimates.push_back(direction == StreamDirection::Playback
                                    ? before.firstFrameNs + between / 2
                                    : after.firstFrameNs - between / 2);
        }
        return estimates;
    };
    std::vector<int64_t> estimates = estimatesWithin(closeNs);
    // On a busy machine the readings may all come further apart: a fall
    // placed to within a few milliseconds is still far better than none.
    if (estimates.empty()) estimates = estimatesWithin(BusyCloseFactor * closeNs);
    if (estimates.empty()) return std::nullopt;
    return Nth(estimates, estimates.size() / 2);
}

}  // namespace tonalyx::audio
