// Shared pieces of the audio tests: a clean engine on the virtual devices with
// a hand-driven clock, a fixed-size log of the capture blocks the pump hands
// on (usable from the pump thread, allocates nothing), and the generator's
// sine as the tests expect it.
#pragma once

#include "core/engine.h"

#include <atomic>
#include <cstdint>
#include <vector>

inline constexpr int TickFrames = 882;  // 20 ms at 44100 Hz
inline constexpr int LogBlockFrames = 4410;
inline constexpr double ToneLeftHz = 1000.0;  // whole periods per block: phase stays 0
inline constexpr double ToneRightHz = 500.0;

struct LoggedBlock {
    int input = 0;
    int slot = 0;
    int16_t samples[2 * LogBlockFrames] = {};
};

inline constexpr int MaxLoggedBlocks = 128;
extern LoggedBlock CaptureLog[MaxLoggedBlocks];
extern std::atomic<int> CaptureLogCount;
// The RecordCaptureBlock hook: copies the block the pump hands on.
void LogCaptureBlock(tonalyx::Engine&, int input, int slot);
// The logged blocks of one input, in hand-over order.
std::vector<const LoggedBlock*> LoggedBlocksOf(int input);

// Shared state reset to the start values, tones of 1000 Hz / 500 Hz, the
// virtual devices restored with a manual clock, the device and dsp steps
// installed with the logging hook, and the device lists read.
void StartVirtualEngine();
// Closes every device and removes the pump steps.
void StopEngine();
// `count` pump ticks, each after 20 ms of the virtual clock.
void Ticks(int count);

// The sample the generator produces for a tone with whole periods per block
// at clock frame t of a stream that started with phase 0.
int16_t ExpectedSine(double hz, int64_t t);

// Played frames [first, first + count) of the virtual playback device,
// interleaved.
std::vector<int16_t> Played(int64_t first, int count);
