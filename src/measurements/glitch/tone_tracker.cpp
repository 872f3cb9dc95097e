// The phase-locked tone model. Per step of up to 32 frames the model is held
// still and the residuals computed from a table of the phasor's turns (four
// independent sums, so the loop pipelines); the LMS gradient of the step then
// moves the amplitude and DC offset at once (block LMS), and the phase the
// amplitude turned by drives the frequency integrator. With the amplitude's
// time constant tau (frames), its step is mu = 2 / tau and the loop gain
// kappa = mu / 4, which damps the loop at about 0.7.
#include "tone_tracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tonalyx::measurements {

namespace {

constexpr double ModelSeconds = 0.02;  // time constant of amplitude and phase
constexpr double NoiseSeconds = 1.0;   // time constant of the noise estimate
// The phasor table follows the loop's frequency once the two differ by this
// much (rad per frame); in between the model's amplitude turns for the rest.
constexpr double TableTolerance = 1e-9;

}  // namespace

void ToneTracker::Start(const ToneState& state, double noiseRms, double sampleRate) {
    const double tau = ModelSeconds * sampleRate;
    mu_ = 2.0 / tau;
    muDc_ = 1.0 / tau;
    kappa_ = mu_ / 4.0;
    noiseAlpha_ = 1.0 / (NoiseSeconds * sampleRate);
    noiseSquare_ = noiseRms * noiseRms;
    loopOmega_ = state.omega;
    peak_ = 0.0;
    Relock(state);
}

void ToneTracker::Relock(const ToneState& state) {
    state_ = state;
    state_.omega = loopOmega_;
    BuildTable();
    snapshotCount_ = 0;
    snapshotNext_ = 0;
    Remember();
}

void ToneTracker::BuildTable() {
    const std::complex<double> turn = std::polar(1.0, state_.omega);
    std::complex<double> u = 1.0;
    for (int k = 0; k <= SubBlockFrames; ++k) {
        tableRe_[k] = u.real();
        tableIm_[k] = u.imag();
        u *= turn;
    }
}

void ToneTracker::Remember() {
    snapshots_[snapshotNext_] = state_;
    snapshotNext_ = (snapshotNext_ + 1) % SnapshotCount;
    snapshotCount_ = std::min(snapshotCount_ + 1, SnapshotCount);
}

const ToneState& ToneTracker::StateAtOrBefore(int64_t frame) const {
    int index = (snapshotNext_ + SnapshotCount - 1) % SnapshotCount;
    for (int k = 0; k < snapshotCount_ - 1; ++k) {
        if (snapshots_[index].frame <= frame) break;
        index = (index + SnapshotCount - 1) % SnapshotCount;
    }
    return snapshots_[index];
}

double ToneTracker::NoiseRms() const {
    return std::sqrt(noiseSquare_);
}

double ToneTracker::TakePeak() {
    return std::exchange(peak_, 0.0);
}

int ToneTracker::Step(const double* x, int count, double threshold) {
    // The model over the step: p_k = Re(c0 T_k) + dc with c0 = amplitude * phasor.
    const std::complex<double> c0 = state_.amplitude * state_.phasor;
    const double cr = c0.real(), ci = c0.imag(), dc = state_.dc;
    const double* tr = tableRe_.data();
    const double* ti = tableIm_.data();
    double gr[4] = {}, gi[4] = {}, s1[4] = {}, s2[4] = {}, pk[4] = {};
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        for (int j = 0; j < 4; ++j) {
            const double e = x[k + j] - (cr * tr[k + j] - ci * ti[k + j] + dc);
            gr[j] += e * tr[k + j];
            gi[j] -= e * ti[k + j];
            s1[j] += e;
            s2[j] += e * e;
            pk[j] = std::max(pk[j], std::abs(e));
        }
    }
    for (; k < count; ++k) {
        const double e = x[k] - (cr * tr[k] - ci * ti[k] + dc);
        gr[0] += e * tr[k];
        gi[0] -= e * ti[k];
        s1[0] += e;
        s2[0] += e * e;
        pk[0] = std::max(pk[0], std::abs(e));
    }
    const double peak = std::max(std::max(pk[0], pk[1]), std::max(pk[2], pk[3]));
    if (peak >= threshold) {
        for (int n = 0; n < count; ++n)
            if (std::abs(x[n] - (cr * tr[n] - ci * ti[n] + dc)) >= threshold) return n;
    }
    peak_ = std::max(peak_, peak);
    const std::complex<double> gradient(gr[0] + gr[1] + gr[2] + gr[3],
                                        gi[0] + gi[1] + gi[2] + gi[3]);
    const std::complex<double> change = mu_ * std::conj(state_.phasor) * gradient;
    state_.amplitude += change;
    state_.dc += muDc_ * (s1[0] + s1[1] + s1[2] + s1[3]);
    const double power = std::norm(state_.amplitude);
    if (power > 0.0) loopOmega_ += kappa_ * (change * std::conj(state_.amplitude)).imag() / power;
    noiseSquare_ += std::min(1.0, noiseAlpha_ * count) *
                    ((s2[0] + s2[1] + s2[2] + s2[3]) / count - noiseSquare_);

    const std::complex<double> turned(tr[count], ti[count]);
    state_.phasor *= turned;
    state_.phasor /= std::abs(state_.phasor);
    state_.frame += count;
    if (std::abs(loopOmega_ - state_.omega) > TableTolerance) {
        state_.omega = loopOmega_;
        BuildTable();
    }
    Remember();
    return -1;
}

}  // namespace tonalyx::measurements
