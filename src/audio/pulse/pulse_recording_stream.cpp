// Reading a recording stream into queued buffers (see pulse_recording_stream.h).
#include "pulse_recording_stream.h"

#include "pulse_server.h"

namespace tonalyx::audio {

PulseRecordingStream::PulseRecordingStream(PulseServer& server, const QByteArray& device,
                                           const WaveFormat& format,
                                           const pa_sample_spec& sampleSpec,
                                           const pa_buffer_attr& attr, bool measuring)
    : PulseStream(server, Direction::Capture, device, format, sampleSpec, attr, measuring) {
    mover_.EnableCaptureBacklog(
        static_cast<uint32_t>(CaptureBacklogSeconds * pa_bytes_per_second(&sampleSpec)));
}

PulseRecordingStream::~PulseRecordingStream() { Close(); }

int PulseRecordingStream::Connect(pa_stream* stream, const char* device, pa_stream_flags_t flags,
                                  const pa_cvolume*) {
    pa_stream_set_read_callback(stream, &Readable, this);
    const pa_buffer_attr attr = Attr();
    return pa_stream_connect_record(stream, device, &attr, flags);
}

void PulseRecordingStream::Move() {
    if (!stream_) return;
    const bool capturing = capturing_.load(std::memory_order_acquire);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
        const uint64_t frames = bytes / frameBytes_;
        if (!capturing)
            framesBeforeStart_.fetch_add(static_cast<int64_t>(frames), std::memory_order_release);
        else if (!data)
            holeFrames_.fetch_add(frames, std::memory_order_relaxed);
        else
            mover_.CaptureIncoming(static_cast<const char*>(data), static_cast<uint32_t>(bytes));
        pa_stream_drop(stream_);
    }
}

// ---- Callback: mainloop thread, under its lock; no allocation. ----

void PulseRecordingStream::Readable(pa_stream*, size_t, void* self) {
    static_cast<PulseRecordingStream*>(self)->Move();
}

}  // namespace tonalyx::audio
