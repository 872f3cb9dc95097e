// A recording stream on the sound server. The mainloop thread takes each
// piece the server sends and puts it into the queued buffers, or into the
// capture backlog behind them while the owner is late (buffer_mover.h);
// before Start it is dropped, and counted, so that the server's clock can be
// tied to the first frame that went into a buffer.
#pragma once

#include "pulse_stream.h"

namespace tonalyx::audio {

class PulseRecordingStream : public PulseStream {
  public:
    PulseRecordingStream(PulseServer& server, const QByteArray& device, const WaveFormat& format,
                         const pa_sample_spec& sampleSpec, const pa_buffer_attr& attr,
                         bool measuring);
    ~PulseRecordingStream() override;

    void Start() override { capturing_.store(true, std::memory_order_release); }
    bool FirstCaptureMayLag() const override { return true; }
    uint64_t LostFrames() override {
        return mover_.LostBytes() / frameBytes_ + holeFrames_.load(std::memory_order_relaxed);
    }

  protected:
    int Connect(pa_stream* stream, const char* device, pa_stream_flags_t flags,
                const pa_cvolume* volume) override;
    int64_t FramesBeforeFirst() const override {
        return framesBeforeStart_.load(std::memory_order_acquire);
    }

  private:
    void Move();
    static void Readable(pa_stream* stream, size_t bytes, void* self);

    std::atomic<bool> capturing_{false};
    std::atomic<int64_t> framesBeforeStart_{0};  // written by the mainloop thread
    std::atomic<uint64_t> holeFrames_{0};        // the server sent a hole: sound lost
};

}  // namespace tonalyx::audio
