// One description of the recorded tone: p[n] = Re(amplitude e^(j theta_n)) + dc,
// where the phasor e^(j theta_n) turns by `omega` per frame and is known at
// `frame`. Frozen copies of it are what a fault is measured against. Plain
// value; any thread.
#pragma once

#include <complex>
#include <cstdint>

namespace tonalyx::measurements {

struct ToneState {
    int64_t frame = 0;                   // the frame `phasor` belongs to
    std::complex<double> phasor = 1.0;   // e^(j theta) at `frame`, |phasor| = 1
    std::complex<double> amplitude = 0;  // peak amplitude and phase against the phasor
    double dc = 0.0;
    double omega = 0.0;  // rad per frame

    std::complex<double> PhasorAt(int64_t n) const {
        return phasor * std::polar(1.0, omega * static_cast<double>(n - frame));
    }
    // The tone's value at frame n.
    double At(int64_t n) const { return (amplitude * PhasorAt(n)).real() + dc; }
    // The amplitude that, against this state's phasor, describes a tone whose
    // own amplitude is `atFrame` at frame n (phasor 1 there).
    std::complex<double> AmplitudeFrom(std::complex<double> atFrame, int64_t n) const {
        return atFrame * std::conj(PhasorAt(n));
    }
};

}  // namespace tonalyx::measurements
