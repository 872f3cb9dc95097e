// The measures a fault is told and sized by, from the tone as it ran before
// the fault and as it runs after: where the one gave way to the other, and
// how many frames a jump of the tone's phase stands for. Pure functions; any
// thread; allocate nothing.
#pragma once

#include "tone_state.h"

#include <cstdint>

namespace tonalyx::measurements {

// x[0 .. count) are the frames from `first` on. The frame m in
// [first, lastCandidate] at which x is best explained by `before` up to m and
// by `after` from m on (least squares over the whole span).
int64_t ChangePoint(const double* x, int count, int64_t first, const ToneState& before,
                    const ToneState& after, int64_t lastCandidate);

// The frames a jump of the tone's phase by `phaseStep` (rad) stands for, at
// `omega` rad per frame: k > 0 for k frames dropped (the tone jumps ahead by
// omega k), k < 0 for k frames inserted; the smallest |k| up to maxFrames that
// explains the jump within `tolerance` (rad), else the nearest whole number of
// frames within half a period.
int64_t FramesOfPhaseStep(double phaseStep, double omega, double tolerance, int64_t maxFrames);

// What a step of the tone from `before` to `after` amplitude (both against
// the same phasor) is: a jump of phase (true) or of level (false), by
// comparing the residual each part leaves.
bool IsPhaseStep(std::complex<double> before, std::complex<double> after);

}  // namespace tonalyx::measurements
