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

double ToneTracker::NoiseRms() const { return std::sqrt(noiseSquare_); }

double ToneTracker::TakePeak() { return std::exchange(peak_, 0.0); }

int ToneTracker::Step(const double* x, int count, double threshold) {
    // The model over the step: p_k = Re(c0 T_k) + dc with c0 = amplitude * phasor.
    const std::complex<double> c0 = state_.amplitude * state_.phasor;
    const double cr = c0.real(), ci = c0.imag(), dc = state_.dc;
    const double* tr = tableRe_.data();
    const double* ti = tableIm_.data();
    // Two lanes of sums (even and odd k), kept in registers.
    double gr0 = 0, gr1 = 0, gi0 = 0, gi1 = 0, s10 = 0, s11 = 0, s20 = 0, s21 = 0;
    double pk0 = 0, pk1 = 0;
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        const double e0 = x[k] - (cr * tr[k] - ci * ti[k] + dc);
        const double e1 = x[k + 1] - (cr * tr[k + 1] - ci * ti[k + 1] + dc);
        gr0 += e0 * tr[k];
        gr1 += e1 * tr[k + 1];
        gi0 += e0 * ti[k];
        gi1 += e1 * ti[k + 1];
        s10 += e0;
        s11 += e1;
        s20 += e0 * e0;
        s21 += e1 * e1;
        pk0 = std::max(pk0, std::abs(e0));
        pk1 = std::max(pk1, std::abs(e1));
    }
    if (k < count) {
        const double e0 = x[k] - (cr * tr[k] - ci * ti[k] + dc);
        gr0 += e0 * tr[k];
        gi0 += e0 * ti[k];
        s10 += e0;
        s20 += e0 * e0;
        pk0 = std::max(pk0, std::abs(e0));
    }
    const double peak = std::max(pk0, pk1);
    if (peak >= threshold) {
        for (int n = 0; n < count; ++n)
            if (std::abs(x[n] - (cr * tr[n] - ci * ti[n] + dc)) >= threshold) return n;
    }
    peak_ = std::max(peak_, peak);
    // The sum of e_k conj(T_k).
    const std::complex<double> gradient(gr0 + gr1, -(gi0 + gi1));
    const std::complex<double> change = mu_ * std::conj(state_.phasor) * gradient;
    state_.amplitude += change;
    state_.dc += muDc_ * (s10 + s11);
    const double power = std::norm(state_.amplitude);
    if (power > 0.0) loopOmega_ += kappa_ * (change * std::conj(state_.amplitude)).imag() / power;
    noiseSquare_ += std::min(1.0, noiseAlpha_ * count) * ((s20 + s21) / count - noiseSquare_);

    const std::complex<double> turned(tr[count], ti[count]);
    state_.phasor *= turned;
    // |phasor| stays within rounding of 1: one Newton step keeps it there.
    state_.phasor *= 0.5 * (3.0 - std::norm(state_.phasor));
    state_.frame += count;
    if (std::abs(loopOmega_ - state_.omega) > TableTolerance) {
        state_.omega = loopOmega_;
        BuildTable();
    }
    Remember();
    return -1;
}

}  // namespace tonalyx::measurements
