// The pump's tick, on the pump timer's thread.
#include "block_pump.h"

#include "audio_lock.h"
#include "state.h"

PumpSteps& InstalledPumpSteps() {
    static PumpSteps steps;
    return steps;
}

void BlockPump() {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    const PumpSteps& s = InstalledPumpSteps();
    uint16_t& phase = engine.pump.phase;

    // Playback: refill and analyse what the device has finished.
    if (s.RefillOutput) s.RefillOutput();

    // Generator without playback: one block per five ticks.
    if (engine.generator.on && !engine.devices.outputOpen && phase == 0 && s.GenerateBlock) {
        s.GenerateBlock(0);
        if (s.AnalyseSpectrum) s.AnalyseSpectrum(1);
        if (s.MeasureToneLevels) s.MeasureToneLevels(1);
    }

    // Recording of the generator.
    if (engine.recorder.recording && engine.recorder.fromGenerator && phase == 0 &&
        s.AppendRecordBlock)
        s.AppendRecordBlock(0);

    // Inputs 1 and 2; PollInput appends to a recording of its input.
    if (s.PollInput) {
        s.PollInput(1);
        s.PollInput(2);
    }

    // Advance the phase.
    phase = static_cast<uint16_t>(phase + 1);
    if (phase >= 5) phase = 0;
}
