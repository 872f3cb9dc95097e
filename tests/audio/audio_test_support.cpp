// Engine set-up and capture logging shared by the audio tests.
#include "audio_test_support.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/block_pump.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "support/test_engine.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;

LoggedBlock CaptureLog[MaxLoggedBlocks];
std::atomic<int> CaptureLogCount{0};

void LogCaptureBlock(Engine&, int input, int slot) {
    const int index = CaptureLogCount.load(std::memory_order_relaxed);
    if (index >= MaxLoggedBlocks) return;
    LoggedBlock& block = CaptureLog[index];
    block.input = input;
    block.slot = slot;
    std::memcpy(
        block.samples,
        TestEngine().samples.captureBuffers[input] + slot * TestEngine().format.blockSamples,
        sizeof(block.samples));
    CaptureLogCount.store(index + 1, std::memory_order_release);
}

std::vector<const LoggedBlock*> LoggedBlocksOf(int input) {
    std::vector<const LoggedBlock*> blocks;
    const int count = CaptureLogCount.load(std::memory_order_acquire);
    for (int k = 0; k < count; ++k)
        if (CaptureLog[k].input == input) blocks.push_back(&CaptureLog[k]);
    return blocks;
}

void StartVirtualEngine() {
    tonalyx::ClearEngine(TestEngine());
    tonalyx::SetStartValues(TestEngine());
    TestEngine().generator.freqLeft = static_cast<float>(ToneLeftHz);
    TestEngine().generator.freqRight = static_cast<float>(ToneRightHz);
    VirtualLoopback().Restore();
    UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
    TestEngine().pumpSteps = PumpSteps{};
    InstallDspPumpSteps(TestEngine());
    InstallAudioPumpSteps(TestEngine());
    TestEngine().pumpSteps.RecordCaptureBlock = &LogCaptureBlock;
    CaptureLogCount = 0;
    ListInputDevices(TestEngine());
    ListOutputDevices(TestEngine());
}

void StopEngine() {
    CloseInput(TestEngine(), 1);
    CloseInput(TestEngine(), 2);
    CloseOutput(TestEngine());
    TestEngine().pumpSteps = PumpSteps{};
}

void Ticks(int count) {
    for (int k = 0; k < count; ++k) {
        VirtualLoopback().Advance(TickFrames);
        BlockPump(TestEngine());
    }
}

int16_t ExpectedSine(double hz, int64_t t) {
    const int64_t n = t % LogBlockFrames;
    const double angle = 2.0 * static_cast<double>(n) * std::numbers::pi * hz / 44100.0;
    return static_cast<int16_t>(std::nearbyint(32767.0 * std::sin(angle)));
}

std::vector<int16_t> Played(int64_t first, int count) {
    std::vector<int16_t> frames(2 * static_cast<size_t>(count));
    VirtualLoopback().PlayedFrames(first, count, frames.data());
    return frames;
}
