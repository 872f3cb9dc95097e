// The sine sweep procedure: Start, Stop and one step per status tick.
#include "sine_sweep.h"

#include "core/audio_lock.h"
#include "core/number_format.h"
#include "core/state.h"
#include "plots/color_scheme.h"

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
    TestTimeStamp = TimeStampText();
}

void StopSweep() {
    std::lock_guard lock(AudioLock);
    SweepRunning = false;
    FreqLeft = IdleFreqLeftHz;
    FreqRight = IdleFreqRightHz;
    ResetWaveTimeScales();
}

void SweepStep() {
    std::lock_guard lock(AudioLock);
    const int32_t n = SweepCount;
    // The tables hold 2001 points; a sweep stores 280, so this only guards
    // against a count that something else has run past the end.
    if (n < 0 || n >= SweepTableSize) {
        SweepRunning = false;
        return;
    }
    SweepLevelLeft[n] = LevelLeft[2];
    SweepLevelRight[n] = LevelRight[2];
    SweepFreqLeft[n] = FreqLeft;
    SweepFreqRight[n] = FreqRight;

    const float f = NextSweepFrequency(FreqLeft);
    if (f == 0.0f) {
        ResetWaveTimeScales();
        SweepRunning = false;
    }
    FreqLeft = f;
    FreqRight = f;
    SweepCount = n + 1;
}
