// The sine sweep: Start, Stop and one point per status beat.
#include "sine_sweep.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/tone_block_tie.h"
#include "plots/zoom_scales.h"

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace tonalyx::dsp;
using namespace tonalyx::plots;

namespace tonalyx::measurements {

namespace {

// Both display panels' waveform time axis back to zoom position 1 (10 ms per
// division); the trackbars are not moved.
void ResetWaveTimeScalesLocked(Engine& engine) {
    SetAxisScale(engine, 1, 1, true, true);
    SetAxisScale(engine, 2, 1, true, true);
}

// The generator's start-up frequencies, restored when a sweep is stopped.
constexpr float IdleFreqLeftHz = 10.0f;
constexpr float IdleFreqRightHz = 20.0f;
constexpr float LowestLevelDb = -100.0f;

// Status ticks a point waits for a clean block of input 2: 3 s, enough for a
// path of up to 2 s plus the playback queue and one block. After that a
// noisy path, which never gives a clean block, takes the latest block that
// came in after the change and is not silent. Only when none has come in for
// 10 s (the playback has gone dry, or the path carries nothing) is the level
// the meter holds taken, so that the sweep cannot stall.
constexpr int SweepMaxWaitTicks = 6;
constexpr int SweepGiveUpTicks = 20;

// The step of the plan of 10, 50, 100 and 200 Hz steps.
float FixedStepAfter(float f) {
    if (f < 1000.0f) return f + 10.0f;
    if (f < 5000.0f) return f + 50.0f;
    if (f < 10000.0f) return f + 100.0f;
    return f + 200.0f;
}

// Point k of a plan with points per octave, from the start (no drift).
float OctavePoint(const SweepPlan& plan, double k) {
    return static_cast<float>(plan.startHz * std::exp2(k / plan.pointsPerOctave));
}

}  // namespace

float NextSweepFrequency(const SweepPlan& plan, float f) {
    if (f >= plan.stopHz) return 0.0f;
    float next = 0.0f;
    if (plan.pointsPerOctave <= 0) {
        next = FixedStepAfter(f);
    } else {
        const double k = std::round(std::log2(f / plan.startHz) * plan.pointsPerOctave);
        next = OctavePoint(plan, k + 1.0);
    }
    // The last point is the stop frequency itself.
    return std::min(next, plan.stopHz);
}

int32_t SweepPlanPoints(const SweepPlan& plan) {
    int32_t points = 1;
    for (float f = plan.startHz; points < SweepTableSize;) {
        f = NextSweepFrequency(plan, f);
        if (f == 0.0f) break;
        ++points;
    }
    return points;
}

SweepPlan SineSweep::SetPlan(const SweepPlan& wanted) {
    SweepPlan plan = wanted;
    plan.startHz = std::clamp(plan.startHz, SweepLowestHz, SweepHighestHz);
    plan.stopHz = std::clamp(plan.stopHz, SweepLowestHz, SweepHighestHz);
    if (plan.stopHz <= plan.startHz) plan.stopHz = std::min(plan.startHz * 2.0f, SweepHighestHz);
    if (plan.stopHz <= plan.startHz) plan.startHz = plan.stopHz / 2.0f;
    plan.pointsPerOctave = std::clamp(plan.pointsPerOctave, 0, SweepMostPointsPerOctave);
    plan.levelDb = std::clamp(plan.levelDb, LowestLevelDb, 0.0f);
    plan_ = plan;
    return plan_;
}

// The levels of a point: with both devices open, those of the first captured
// block that holds only the point's frequency (false while none has come in
// and the wait is not over); otherwise what the meter last measured. The
// engine's lock is held.
bool SineSweep::PointLevelsLocked(float* left, float* right) {
    Engine& engine = engine_;
    const bool tied = engine.devices.outputOpen && engine.devices.inputOpen[2];
    if (tied && CleanToneLevelsLocked(engine, left, right)) return true;
    if (tied) {
        ++waitTicks_;
        if (waitTicks_ < SweepMaxWaitTicks) return false;
        if (SettledToneLevelsLocked(engine, left, right)) return true;
        if (waitTicks_ < SweepGiveUpTicks) return false;
    }
    *left = engine.levels.left[2];
    *right = engine.levels.right[2];
    return true;
}

void SineSweep::Start(int64_t) {
    Engine& engine = engine_;
    std::lock_guard lock(engine.lock);
    engine.measurements.sweepRunning = true;
    engine.generator.freqLeft = plan_.startHz;
    engine.generator.freqRight = plan_.startHz;
    engine.generator.sineLevelDb = plan_.levelDb;
    engine.measurements.sweepCount = 0;
    waitTicks_ = 0;
    pointStored_ = false;
    pointHz_ = plan_.startHz;
    MarkToneChangeLocked(engine);
    engine.folders.testTimeStamp = TimeStampText();
}

void SineSweep::EndRunLocked() {
    Engine& engine = engine_;
    engine.measurements.sweepRunning = false;
    engine.generator.freqLeft = IdleFreqLeftHz;
    engine.generator.freqRight = IdleFreqRightHz;
    engine.generator.sineLevelDb = 0.0f;
}

void SineSweep::Stop() {
    std::lock_guard lock(engine_.lock);
    EndRunLocked();
    ResetWaveTimeScalesLocked(engine_);
}

void SineSweep::StopForClose() {
    std::lock_guard lock(engine_.lock);
    EndRunLocked();
}

bool SineSweep::Finished() const { return !engine_.measurements.sweepRunning; }

void SineSweep::Step(const Tick&) {
    Engine& engine = engine_;
    std::lock_guard lock(engine.lock);
    pointStored_ = false;
    pointHz_ = engine.generator.freqLeft;
    const int32_t n = engine.measurements.sweepCount;
    // The tables hold 2001 points; a sweep stores 280, so this only guards
    // against a count that something else has run past the end.
    if (n < 0 || n >= SweepTableSize) {
        engine.measurements.sweepRunning = false;
        return;
    }
    float left = 0.0f, right = 0.0f;
    if (!PointLevelsLocked(&left, &right)) return;  // wait for a clean block
    waitTicks_ = 0;
    engine.measurements.sweepLevelLeft[n] = left;
    engine.measurements.sweepLevelRight[n] = right;
    engine.measurements.sweepFreqLeft[n] = engine.generator.freqLeft;
    engine.measurements.sweepFreqRight[n] = engine.generator.freqRight;

    const float f = NextSweepFrequency(plan_, engine.generator.freqLeft);
    if (f == 0.0f) {
        ResetWaveTimeScalesLocked(engine);
        engine.measurements.sweepRunning = false;
        engine.generator.sineLevelDb = 0.0f;
    }
    engine.generator.freqLeft = f;
    engine.generator.freqRight = f;
    if (engine.measurements.sweepRunning) MarkToneChangeLocked(engine);
    engine.measurements.sweepCount = n + 1;
    pointStored_ = true;
}

}  // namespace tonalyx::measurements
