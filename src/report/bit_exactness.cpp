// The transparency test and the sample-for-sample comparison.
#include "report/bit_exactness.h"

#include <cmath>

namespace tonalyx::report {

namespace {

constexpr double UnityGainDb = 0.05;
constexpr double OneClockPpm = 1.0;
constexpr double WholeFrame = 0.05;  // frames from a whole number

// Why the path does not look transparent, or empty.
QString NotTransparentBecause(const TransparencyReadings& r) {
    if (r.events) return QStringLiteral("frames were lost, repeated or spoiled on the way");
    if (r.swapped) return QStringLiteral("the channels are swapped");
    if (r.inverted) return QStringLiteral("a channel comes back upside down");
    for (double level : r.levelDbfs)
        if (std::abs(level - r.playedLevelDbfs) > UnityGainDb)
            return QStringLiteral("the level comes back %1 dB off the one played")
                .arg(level - r.playedLevelDbfs, 0, 'f', 2);
    if (std::abs(r.driftPpm) > OneClockPpm)
        return QStringLiteral("the recording runs %1 ppm off the playback clock")
            .arg(r.driftPpm, 0, 'f', 1);
    if (std::abs(r.latencyFrames - std::nearbyint(r.latencyFrames)) > WholeFrame)
        return QStringLiteral("the delay, %1 frames, is not a whole number of frames")
            .arg(r.latencyFrames, 0, 'f', 2);
    return {};
}

}  // namespace

bool TransparentAtSight(const TransparencyReadings& readings) {
    TransparencyReadings loose = readings;
    // The dither moves the played tone's level by a hair; the set level is
    // near enough to decide whether to make the played sequence at all.
    for (double& level : loose.levelDbfs)
        if (std::abs(level - readings.playedLevelDbfs) <= 2 * UnityGainDb)
            level = readings.playedLevelDbfs;
    return NotTransparentBecause(loose).isEmpty();
}

BitExactness CompareWithPlayed(const StereoSignal& played, const StereoSignal& capture,
                               SampleFormat playedFormat, const TransparencyReadings& readings) {
    BitExactness b;
    const QString because = NotTransparentBecause(readings);
    if (!because.isEmpty()) {
        b.text = QStringLiteral("Not compared sample for sample: %1.").arg(because);
        return b;
    }
    b.checked = true;
    const long long lag = std::llround(readings.latencyFrames);
    const double step = FormatStep(playedFormat);
    for (int c = 0; c < 2; ++c) {
        const std::vector<double>& p = played.Channel(c);
        const std::vector<double>& x = capture.Channel(c);
        for (long long n = 0; n < static_cast<long long>(p.size()); ++n) {
            const long long at = n + lag;
            if (at < 0 || at >= static_cast<long long>(x.size())) continue;
            ++b.comparedSamples;
            const double difference = std::abs(x[at] - p[n]);
            // Both sides stand on the played format's steps when the path is
            // bit-transparent; a float recording of them is exact.
            if (difference > 1e-3 * step) {
                ++b.differingSamples;
                b.maxDifferenceLsb = std::max(b.maxDifferenceLsb, difference / step);
            }
        }
    }
    b.equal = b.comparedSamples > 0 && b.differingSamples == 0;
    if (b.equal)
        b.text = QStringLiteral("Bit-transparent: all %1 samples come back exactly as played.")
                     .arg(b.comparedSamples);
    else
        b.text = QStringLiteral(
                     "Not bit-transparent: %1 of %2 samples differ from what was played, by up "
                     "to %3 LSB of %4.")
                     .arg(b.differingSamples)
                     .arg(b.comparedSamples)
                     .arg(b.maxDifferenceLsb, 0, 'g', 4)
                     .arg(SampleFormatName(playedFormat));
    return b;
}

}  // namespace tonalyx::report
