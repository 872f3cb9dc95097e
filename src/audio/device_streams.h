// What an open recording input and the open playback device keep: the
// device's stream, the format it was opened with, the two buffer headers the
// device's thread fills or drains (buffer_queue.h) and their sequence. The
// engine holds one per open input (engine.inputs[n].stream) and one for the
// playback device (engine.output.stream); made when the device opens, gone
// when it has closed. Read and written under the engine's lock.
#pragma once

#include "audio/wave_device.h"

#include <cstdint>
#include <memory>

namespace tonalyx::audio {

struct CaptureStream {
    WaveFormat format;
    WaveBufferHeader headers[2];
    int32_t sequence = 0;       // headers queued since the open
    int32_t captureLength = 0;  // samples per capture buffer: one stereo block (8820)
    uint64_t lostSeen = 0;      // the stream's own lost-frame count at the last poll
    uint32_t openedAt = 0;      // MillisecondClock at the open
    // Last, so that it closes first: the device's thread is done with the
    // headers above before they go.
    std::unique_ptr<WaveStream> device;
};

struct PlaybackStream {
    WaveFormat format;
    WaveBufferHeader headers[2];
    int32_t sequence = 0;                // headers queued since the open
    std::unique_ptr<WaveStream> device;  // last, as above
};

}  // namespace tonalyx::audio
