// Signs that the path converts the sample rate, each stated as evidence in
// words: tones far off their frequencies (the devices run at another rate);
// a band edge at half another common rate, where the noise under the tone
// falls away; images of the tones reflected about another common rate; and,
// in a path that looks transparent, the tones at the top of the band altered
// while the 997 Hz tone is not (a converter's filter). Pure functions; any
// thread.
#pragma once

#include "report/report_results.h"
#include "report/spectrum_tools.h"

#include <span>

namespace tonalyx::report {

inline constexpr double RateMismatchPpm = 1000.0;  // no crystal is that far off
// The noise density falls by this much across a band edge.
inline constexpr double BandEdgeDropDb = 20.0;
// Images ten times the noise's share of their lobe (10 dB above it), and no
// weaker than this relative to the tone they mirror: rounding the tones to 16
// bits without dither makes products of every order, which the rate folds
// onto much the same places, at -115 to -125 dB.
inline constexpr double ImageAboveNoise = 10.0;
inline constexpr double ImageAboveTonesDb = -100.0;
// In a path that looks transparent, the tones at the top of the band come
// back altered by at least this much (relative to themselves: 0.0003 dB in
// level) while the 997 Hz tone comes back unaltered, or altered this much
// less. Rounding a float sequence to 16 bits alters them by about -110 dB.
inline constexpr double AlteredTopToneDb = -90.0;
inline constexpr double AlteredTopMarginDb = 20.0;

struct ResamplingReadings {
    int rate = 44100;
    double driftPpm = 0.0;
    // Spectra of the tone segment and of the 19 + 20 kHz pair, per channel,
    // and of the played sequence's tone segment.
    const PowerSpectrum* tone[2] = {};
    const PowerSpectrum* pair[2] = {};
    const PowerSpectrum* playedTone = nullptr;
    bool clipped = false;  // a clipped tone's harmonics fold everywhere: no image is told
    // Where the path looked transparent but was not bit-exact: spectra of
    // the recording less the played sequence over the tone segment and over
    // the 19 + 20 kHz pair, per channel, and the played pair's spectrum.
    const PowerSpectrum* toneDifference[2] = {};
    const PowerSpectrum* pairDifference[2] = {};
    const PowerSpectrum* playedPair = nullptr;
};

ResamplingFinding LookForResampling(const ResamplingReadings& readings);

// The spectrum of `capture` less `played` over `length` frames from
// sequence frame `first`, the capture `lag` frames later.
PowerSpectrum DifferenceSpectrum(std::span<const double> played, std::span<const double> capture,
                                 long long lag, long long first, long long length, int rate);

// The frequency at which noise falls by BandEdgeDropDb near half a common
// rate below half of `spectrum`'s, if any (exposed for tests).
std::optional<double> FindBandEdge(const PowerSpectrum& spectrum);

}  // namespace tonalyx::report
