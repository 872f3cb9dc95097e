// The block pump: the one routine that moves audio, called every 20 ms on the
// pump timer's thread with the engine's lock held for the whole tick.
//
// The pump lives in core, below the subsystems whose routines it calls, so it
// calls them through a table of plain function pointers that each subsystem
// installs (generator and analysis, devices, recorder). A step whose routine
// is not installed is skipped.
#pragma once

#include <cstdint>

namespace tonalyx {

class Engine;

// Every step runs inside the tick, with the engine's lock held.
struct PumpSteps {
    void (*RefillOutput)(Engine&) = nullptr;  // playback refill + analysis
    // The next generator block into a slot.
    void (*GenerateBlock)(Engine&, int slot) = nullptr;
    void (*AnalyseSpectrum)(Engine&, int source) = nullptr;
    void (*MeasureToneLevels)(Engine&, int source) = nullptr;
    // Hands every full capture buffer of an input to the analysis and queues
    // it again. For each buffer, after the analysis and before it is queued
    // again (so the device cannot overwrite it meanwhile), PollInput calls
    // RecordCaptureBlock. With both buffers full at one tick they are handed
    // on in the order they were filled, the older block first: 0 then 1
    // right after an open, 1 then 0 once buffer 0 has been queued again
    // behind buffer 1. A recording of that input receives them in that order.
    void (*PollInput)(Engine&, int input) = nullptr;
    // Appends capture buffer `slot` of `input` to a running recording of
    // that input; does nothing when that input is not being recorded.
    void (*RecordCaptureBlock)(Engine&, int input, int slot) = nullptr;
    // Without playback, appends slot 0 of GenBuffer (the block the pump has
    // just generated) to a running recording of the generator.
    void (*AppendRecordBlock)(Engine&, int slot) = nullptr;
    // RefillOutput calls this right after GenerateBlock(slot) for each slot
    // it refills, so that a running recording of the generator receives
    // exactly the blocks played, once each, in order. (Without playback
    // AppendRecordBlock records the block the pump generated itself.)
    void (*GeneratorBlockReady)(Engine&, int slot) = nullptr;
};

// One tick of `engine`: playback refill, generator without playback,
// recording of the generator, input 1, input 2 (their recording happens inside
// PollInput, see above), then the engine's pump phase advances, through the
// steps installed in the engine (engine.pumpSteps). Takes the engine's lock;
// allocates nothing.
void BlockPump(Engine& engine);

}  // namespace tonalyx
