// The sine sweep procedure: Start, Stop and one step per status tick.
#include "sine_sweep.h"

#include "core/audio_lock.h"
#include "core/number_format.h"
#include "core/state.h"
#include "dsp/tone_block_tie.h"
#include "plots/zoom_scales.h"

#include <mutex>

namespace {

// Both display panels' waveform time axis back to zoom position 1 (10 ms per
// division); the trackbars are not moved.
void ResetWaveTimeScales() {
    SetAxisScale(1, 1, true, true);
    SetAxisScale(2, 1, true, true);
}

// The generator's start-up frequencies, restored when a sweep is stopped.
constexpr float IdleFreqLeftHz = 10.0f;
constexpr float IdleFreqRightHz = 20.0f;
constexpr float SweepStartHz = 10.0f;

// Status ticks a point waits for a clean block of input 2: 3 s, enough for a
// path of up to 2 s plus the playback queue and one block. After that a
// noisy path, which never gives a clean block, takes the latest block that
// came in after the change and is not silent. Only when none has come in for
// 10 s (the playback has gone dry, or the path carries nothing) is the level
// the meter holds taken, so that the sweep cannot stall.
constexpr int SweepMaxWaitTicks = 6;
constexpr int SweepGiveUpTicks = 20;
int SweepWaitTicks = 0;

// The levels of a point: with both devices open, those of the first captured
// block that holds only the point's frequency (false while none has come in
// and the wait is not over); otherwise what the meter last measured.
bool PointLevels(float* left, float* right) {
    const bool tied = OutputOpen && InputOpen[2];
    if (tied && CleanToneLevels(left, right)) return true;
    if (tied) {
        ++SweepWaitTicks;
        if (SweepWaitTicks < SweepMaxWaitTicks) return false;
        if (SettledToneLevels(left, right)) return true;
        if (SweepWaitTicks < SweepGiveUpTicks) return false;
    }
    *left = LevelLeft[2];
    *right = LevelRight[2];
    return true;
}

}  // namespace

float NextSweepFrequency(float f) {
    if (f < 1000.0f) return f + 10.0f;
    if (f < 5000.0f) return f + 50.0f;
    if (f < 10000.0f) return f + 100.0f;
    if (f < 20000.0f) return f + 200.0f;
    return 0.0f;
}

void StartSweep() {
    std::lock_guard lock(AudioLock);
    SweepRunning = true;
    FreqLeft = SweepStartHz;
    FreqRight = SweepStartHz;
    SweepCount = 0;
    SweepWaitTicks = 0;
    MarkToneChange();
    TestTimeStamp = TimeStampText();
}

void StopSweep() {
    std::lock_guard lock(AudioLock);
    SweepRunning = false;
    FreqLeft = IdleFreqLeftHz;
    FreqRight = IdleFreqRightHz;
    ResetWaveTimeScales();
}

bool SweepStep() {
    std::lock_guard lock(AudioLock);
    const int32_t n = SweepCount;
    // The tables hold 2001 points; a sweep stores 280, so this only guards
    // against a count that something else has run past the end.
    if (n < 0 || n >= SweepTableSize) {
        SweepRunning = false;
        return false;
    }
    float left = 0.0f, right = 0.0f;
    if (!PointLevels(&left, &right)) return false;  // wait for a clean block
    SweepWaitTicks = 0;
    SweepLevelLeft[n] = left;
    SweepLevelRight[n] = right;
    SweepFreqLeft[n] = FreqLeft;
    SweepFreqRight[n] = FreqRight;

    const float f = NextSweepFrequency(FreqLeft);
    if (f == 0.0f) {
        ResetWaveTimeScales();
        SweepRunning = false;
    }
    FreqLeft = f;
    FreqRight = f;
    if (SweepRunning) MarkToneChange();
    SweepCount = n + 1;
    return true;
}
