// Playback and recording streams on the program's JACK client. Each stream
// owns a ring that the process cycle reads (playback) or fills (recording)
// and a mover thread that carries the sound between the ring and the queued
// buffers, converting to and from float on the way (buffer_mover.h describes
// the buffers' side). Opened and closed on the UI thread or a command's
// thread.
#pragma once

#include "jack_sample_codec.h"
#include "jack_session.h"

#include "audio/buffer_mover.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tonalyx::audio {

class JackStream : public WaveStream {
  public:
    ~JackStream() override;

    int Queue(WaveBufferHeader* header) override;
    void Reset() override;
    bool Broken() override { return session_.Lost(generation_); }
    bool FirstFrameTime(int64_t* steadyNs) override;
    uint64_t Xruns() override;
    uint32_t Volume() override { return volume_.load(); }
    void SetVolume(uint32_t leftAndRight) override { volume_.store(leftAndRight); }

  protected:
    // Takes `direction`'s ring of `ringFrames` frames; false when another
    // stream holds it.
    JackStream(JackSession& session, JackDirection& direction, JackSampleKind kind, int channels,
               uint32_t frameBytes);
    bool Attach(uint32_t ringFrames);
    void StartMover();
    void StopMover();
    // One pass of the mover: moves what there is to move.
    virtual void Move() = 0;
    // Takes the ring back from the cycle (two cycles' wait).
    void Detach();

    JackSession& session_;
    JackDirection& direction_;
    const JackSampleKind kind_;
    const int channels_;             // one port each
    const uint32_t ringFrameBytes_;  // a frame in the ring (float)
    const uint32_t frameBytes_;      // a frame in the program's buffers
    const uint64_t generation_;
    const uint64_t xrunsAtOpen_;
    jack_ringbuffer_t* ring_ = nullptr;
    BufferMover mover_;
    std::vector<float> floats_;  // the mover's staging buffers
    std::vector<char> bytes_;
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};

  private:
    void Run();
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

class JackPlaybackStream : public JackStream {
  public:
    // Connects `channels` playback ports to `device`; WaveOk, WaveErrorBusy
    // (a playback stream is open) or WaveErrorGeneric.
    static int Open(JackSession& session, const JackDevice& device, JackSampleKind kind,
                    int channels, uint32_t frameBytes, int bufferMs,
                    std::unique_ptr<WaveStream>* stream);
    ~JackPlaybackStream() override;

    void Start() override {}
    uint64_t Underruns() override { return direction_.shortfalls.load(std::memory_order_relaxed); }
    bool CountsUnderruns() const override { return true; }
    QString PathNote() override { return session_.PlaybackLatencyText(); }

  private:
    using JackStream::JackStream;
    void Move() override;
};

class JackRecordingStream : public JackStream {
  public:
    // Connects `channels` ports of a free capture slot to `device`; WaveOk,
    // WaveErrorBusy (both slots in use) or WaveErrorGeneric.
    static int Open(JackSession& session, const JackDevice& device, JackSampleKind kind,
                    int channels, uint32_t frameBytes, int bufferMs,
                    std::unique_ptr<WaveStream>* stream);
    ~JackRecordingStream() override;

    void Start() override { direction_.running.store(true, std::memory_order_release); }
    uint64_t LostFrames() override {
        return mover_.LostBytes() / frameBytes_ +
               direction_.shortfalls.load(std::memory_order_relaxed);
    }
    QString PathNote() override { return session_.CaptureLatencyText(slot_); }

  private:
    JackRecordingStream(JackSession& session, int slot, JackSampleKind kind, int channels,
                        uint32_t frameBytes)
        : JackStream(session, session.Cycle().capture[slot], kind, channels, frameBytes),
          slot_(slot) {}
    void Move() override;
    const int slot_;
};

}  // namespace tonalyx::audio
