// Clock, band edge, images and recomputed samples.
#include "report/resampling_check.h"

#include "report/noise_bounds.h"

#include <cmath>

namespace tonalyx::report {

namespace {

constexpr double CommonRates[] = {8000,  11025, 16000, 22050, 24000,  32000,
                                  44100, 48000, 88200, 96000, 176400, 192000};
constexpr double EdgeSide = 0.04;       // share of the edge frequency looked at each side
constexpr double EdgeGap = 0.01;        // share of the edge frequency left out each side
constexpr double HighestShare = 0.995;  // of half the rate

// Frequencies the tone segment and the pair carry lawfully: harmonics of the
// tone, also as the capture's own rate folds them, and every product of the
// pair (all on the 1 kHz grid its two tones stand on).
std::vector<double> LawfulFrequencies(int rate) {
    std::vector<double> hz;
    auto add = [&](double f) {
        f = std::fmod(std::abs(f), static_cast<double>(rate));
        hz.push_back(std::min(f, rate - f));
    };
    for (int k = 1; k <= 40; ++k) add(k * ReportToneHz);
    const double grid = CcifHighHz - CcifLowHz;
    for (double f = 0.0; f <= rate / 2.0 + grid; f += grid) hz.push_back(f);
    return hz;
}

std::vector<double> HarmonicsUpTo(double top) {
    std::vector<double> hz;
    for (int k = 1; k * ReportToneHz < top; ++k) hz.push_back(k * ReportToneHz);
    return hz;
}

// Folds `hz` into 0 .. rate / 2.
double Fold(double hz, int rate) {
    hz = std::fmod(std::abs(hz), static_cast<double>(rate));
    return std::min(hz, rate - hz);
}

struct Image {
    double toneHz, atHz, rateHz, db;
};

// Images of `tones` about other common rates that rise above the noise.
std::vector<Image> FindImages(const PowerSpectrum& s, const std::vector<double>& tones) {
    std::vector<Image> found;
    const int rate = s.rate;
    const std::vector<double> lawful = LawfulFrequencies(rate);
    const double guard = 3.0 * ToneLobeBins * s.binHz;
    for (double tone : tones) {
        const double tonePower = s.TonePower(tone);
        if (tonePower <= 0.0) continue;
        for (double other : CommonRates) {
            // Rates the capture's own folds onto the tone itself say nothing.
            const double share = other / rate;
            if (std::abs(share - std::nearbyint(share)) < 1e-9 ||
                std::abs(1.0 / share - std::nearbyint(1.0 / share)) < 1e-9)
                continue;
            for (double image : {other - tone, other + tone}) {
                const double at = Fold(image, rate);
                if (at < 100.0 || at > 0.98 * rate / 2.0) continue;
                bool clash = false;
                for (double f : lawful) clash = clash || std::abs(f - at) < guard;
                if (clash) continue;
                const ProductPower p = MeasureProduct(s, at);
                const double db = p.power > 0.0 ? 10.0 * std::log10(p.power / tonePower) : -400.0;
                // Well clear of the noise: among the many places looked at,
                // one rises above the noise by chance now and then.
                if (p.power > ImageAboveNoise * p.noise && db > ImageAboveTonesDb)
                    found.push_back({tone, at, other, db});
            }
        }
    }
    return found;
}

// The tones near the top of the band altered while the 997 Hz tone is not:
// the alteration relative to the tone, in dB, of the more altered of the two.
std::optional<double> AlteredTopTones(const ResamplingReadings& r, int c) {
    if (!r.toneDifference[c] || !r.pairDifference[c] || !r.playedPair || !r.playedTone)
        return std::nullopt;
    double top = -400.0;
    for (double hz : {CcifLowHz, CcifHighHz}) {
        const ProductPower changed = MeasureProduct(*r.pairDifference[c], hz);
        const double tone = r.playedPair->TonePower(hz);
        if (changed.rises && tone > 0.0)
            top = std::max(top, 10.0 * std::log10(changed.power / tone));
    }
    const ProductPower changed = MeasureProduct(*r.toneDifference[c], ReportToneHz);
    const double tone = r.playedTone->TonePower(ReportToneHz);
    const double low =
        changed.rises && tone > 0.0 ? 10.0 * std::log10(changed.power / tone) : -400.0;
    if (top > AlteredTopToneDb && top - low > AlteredTopMarginDb) return top;
    return std::nullopt;
}

}  // namespace

PowerSpectrum DifferenceSpectrum(std::span<const double> played, std::span<const double> capture,
                                 long long lag, long long first, long long length, int rate) {
    std::vector<double> difference(static_cast<size_t>(length), 0.0);
    for (long long n = 0; n < length; ++n) {
        const long long p = first + n, c = first + n + lag;
        const double x = c >= 0 && c < static_cast<long long>(capture.size()) ? capture[c] : 0.0;
        const double y = p >= 0 && p < static_cast<long long>(played.size()) ? played[p] : 0.0;
        difference[static_cast<size_t>(n)] = x - y;
    }
    return MakePowerSpectrum(difference, 0, length, rate);
}

std::optional<double> FindBandEdge(const PowerSpectrum& s) {
    const double half = s.rate / 2.0;
    const std::vector<double> harmonics = HarmonicsUpTo(half);
    for (double other : CommonRates) {
        const double edge = other / 2.0;
        if (edge >= 0.97 * half || edge < 4000.0) continue;
        const double below =
            s.NoiseDensity(edge * (1 - EdgeGap - EdgeSide), edge * (1 - EdgeGap), harmonics);
        const double above = s.NoiseDensity(
            edge * (1 + EdgeGap), std::min(edge * (1 + EdgeGap + EdgeSide), HighestShare * half),
            harmonics);
        if (below <= 0.0) continue;
        if (above <= 0.0 || 10.0 * std::log10(below / above) >= BandEdgeDropDb) return edge;
    }
    return std::nullopt;
}

namespace {

std::optional<QString> ClockEvidence(const ResamplingReadings& r) {
    if (std::abs(r.driftPpm) <= RateMismatchPpm) return std::nullopt;
    return QStringLiteral(
               "the tones come back %1 ppm off their frequencies: the devices do not "
               "run at %2 Hz")
        .arg(r.driftPpm, 0, 'f', 0)
        .arg(r.rate);
}

std::optional<QString> BandEdgeEvidence(const ResamplingReadings& r, ResamplingFinding& f) {
    if (r.playedTone && FindBandEdge(*r.playedTone)) return std::nullopt;
    for (int c = 0; c < 2; ++c) {
        if (!r.tone[c]) continue;
        if (const std::optional<double> edge = FindBandEdge(*r.tone[c])) {
            f.bandEdgeHz = edge;
            return QStringLiteral(
                       "the noise under the tone falls away above %1 Hz, half of %2 Hz: "
                       "the sound passed through that rate")
                .arg(*edge, 0, 'f', 0)
                .arg(2.0 * *edge, 0, 'f', 0);
        }
    }
    return std::nullopt;
}

std::optional<QString> ImageEvidence(const ResamplingReadings& r) {
    if (r.clipped) return std::nullopt;
    std::vector<Image> images;
    for (int c = 0; c < 2; ++c) {
        if (r.tone[c])
            for (const Image& i : FindImages(*r.tone[c], {ReportToneHz})) images.push_back(i);
        if (r.pair[c])
            for (const Image& i : FindImages(*r.pair[c], {CcifLowHz, CcifHighHz}))
                images.push_back(i);
    }
    if (images.empty()) return std::nullopt;
    const Image& i = images.front();
    return QStringLiteral(
               "images of the tones about another rate: %1 Hz mirrored about %2 Hz "
               "shows at %3 Hz (%4 dB)%5")
        .arg(i.toneHz, 0, 'f', 0)
        .arg(i.rateHz, 0, 'f', 0)
        .arg(i.atHz, 0, 'f', 0)
        .arg(i.db, 0, 'f', 1)
        .arg(images.size() > 1 ? QStringLiteral(", and %1 more").arg(images.size() - 1)
                               : QString());
}

std::optional<QString> AlteredTopEvidence(const ResamplingReadings& r) {
    for (int c = 0; c < 2; ++c)
        if (const std::optional<double> altered = AlteredTopTones(r, c))
            return QStringLiteral(
                       "the 997 Hz tone comes back unaltered, but the 19 and 20 kHz "
                       "tones come back altered (the change %1 dB below them): a rate "
                       "converter's filter at the top of the band")
                .arg(*altered, 0, 'f', 1);
    return std::nullopt;
}

}  // namespace

ResamplingFinding LookForResampling(const ResamplingReadings& r) {
    ResamplingFinding f;
    for (const std::optional<QString>& evidence :
         {ClockEvidence(r), BandEdgeEvidence(r, f), ImageEvidence(r), AlteredTopEvidence(r)})
        if (evidence) f.evidence << *evidence;
    f.raised = !f.evidence.isEmpty();
    if (f.raised)
        f.text = QStringLiteral("Sample-rate conversion: ") +
                 f.evidence.join(QStringLiteral("; ")) + QLatin1Char('.');
    return f;
}

}  // namespace tonalyx::report
