// Follows one channel's recorded tone with a phase-locked model: a block LMS
// fit of the tone's amplitude, phase and DC offset, with a second-order loop
// on its frequency, so that clock drift is tracked and the residual (recording
// minus model) holds only the path's noise, distortion and faults. Each step
// takes up to SubBlockFrames samples; a step in which a residual reaches the
// threshold leaves the model untouched and says where. Runs on the hunt's
// thread; allocates nothing.
#pragma once

#include "tone_state.h"

#include <array>
#include <cstdint>

namespace tonalyx::measurements {

class ToneTracker {
  public:
    static constexpr int SubBlockFrames = 32;
    static constexpr int SnapshotCount = 64;  // model states of the last steps

    // The model follows changes with a time constant of 20 ms; the noise
    // estimate averages over about a second.
    void Start(const ToneState& state, double noiseRms, double sampleRate);
    // Starts again from `state` (after a fault), keeping the noise estimate
    // and the loop's frequency.
    void Relock(const ToneState& state);

    // Follows x[0 .. count) (count <= SubBlockFrames), the frames from
    // State().frame on. Returns -1 when no residual reached `threshold` (the
    // model has moved on by count frames), else the index of the first that
    // did (the model has not moved).
    int Step(const double* x, int count, double threshold);

    const ToneState& State() const { return state_; }
    // The newest model state that belongs to a frame at or before `frame`
    // (the oldest kept, when none does).
    const ToneState& StateAtOrBefore(int64_t frame) const;
    double NoiseRms() const;
    // The loop's frequency estimate, rad per frame.
    double LoopOmega() const { return loopOmega_; }
    // Largest |residual| of the steps since the last call.
    double TakePeak();

  private:
    void BuildTable();
    void Remember();

    ToneState state_;
    double loopOmega_ = 0.0;
    double mu_ = 0.0;          // LMS step of the amplitude
    double muDc_ = 0.0;        // LMS step of the DC offset
    double kappa_ = 0.0;       // frequency loop gain
    double noiseAlpha_ = 0.0;  // per frame, for the noise estimate
    double noiseSquare_ = 0.0;
    double peak_ = 0.0;
    // e^(j omega k) for k = 0 .. SubBlockFrames, at state_.omega.
    std::array<double, SubBlockFrames + 1> tableRe_{}, tableIm_{};
    std::array<ToneState, SnapshotCount> snapshots_{};
    int snapshotNext_ = 0;
    int snapshotCount_ = 0;
};

}  // namespace tonalyx::measurements
