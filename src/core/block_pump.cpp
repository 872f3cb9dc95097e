// The pump's tick, on the pump timer's thread.
#include "block_pump.h"

#include "engine.h"

#include <mutex>

namespace tonalyx {

void BlockPump(Engine& engine) {
    std::lock_guard lock(engine.lock);
    const PumpSteps& s = engine.pumpSteps;
    uint16_t& phase = engine.pump.phase;

    // Playback: refill and analyse what the device has finished.
    if (s.RefillOutput) s.RefillOutput(engine);

    // Generator without playback: one block per five ticks.
    if (engine.generator.on && !engine.devices.outputOpen && phase == 0 && s.GenerateBlock) {
        s.GenerateBlock(engine, 0);
        if (s.AnalyseSpectrum) s.AnalyseSpectrum(engine, 1);
        if (s.MeasureToneLevels) s.MeasureToneLevels(engine, 1);
    }

    // Recording of the generator.
    if (engine.recorder.recording && engine.recorder.fromGenerator && phase == 0 &&
        s.AppendRecordBlock)
        s.AppendRecordBlock(engine, 0);

    // Inputs 1 and 2; PollInput appends to a recording of its input.
    if (s.PollInput) {
        s.PollInput(engine, 1);
        s.PollInput(engine, 2);
    }

    // Advance the phase.
    phase = static_cast<uint16_t>(phase + 1);
    if (phase >= 5) phase = 0;
}

}  // namespace tonalyx
