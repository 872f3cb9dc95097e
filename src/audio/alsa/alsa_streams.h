// Playback and recording streams on ALSA PCMs. Each stream owns its PCM
// (alsa_pcm_io.h) and an I/O thread that moves frames between the PCM and
// the queued buffers through the lock-free buffer hand-over (buffer_mover.h):
// it allocates nothing, takes no lock of the program's and logs nothing. The
// thread asks for real-time scheduling (alsa_thread_priority.h); a refusal
// is told in the stream's path note.
// Opened and closed on the UI thread or a command's thread.
#pragma once

#include "alsa_pcm_io.h"

#include "audio/buffer_mover.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tonalyx::audio {

class AlsaStream : public WaveStream {
  public:
    ~AlsaStream() override;

    int Queue(WaveBufferHeader* header) override;
    void Reset() override;
    bool Broken() override { return io_->Gone(); }
    bool FirstFrameTime(int64_t* steadyNs) override;
    uint64_t Xruns() override { return io_->Xruns(); }
    QString PathNote() override;
    uint32_t Volume() override { return volume_.load(); }
    void SetVolume(uint32_t leftAndRight) override { volume_.store(leftAndRight); }

    AlsaPcmIo& Io() { return *io_; }
    // Expires when the stream is destroyed (for the layer, which links a
    // capture to an open playback and does not probe a PCM it holds).
    std::weak_ptr<bool> AliveToken() const { return alive_; }

  protected:
    AlsaStream(std::unique_ptr<AlsaPcmIo> io, QString pcm);
    void StartThread();
    void StopThread();
    // One pass of the I/O thread: moves what there is to move, waiting for
    // the PCM at most a little.
    virtual void Move() = 0;
    // Reset, with the I/O thread stopped, before the PCM is stopped: forgets
    // what the thread knew of the PCM's run.
    virtual void Restarted() = 0;

    std::unique_ptr<AlsaPcmIo> io_;
    const QString pcm_;
    BufferMover mover_;
    std::vector<char> staging_;  // one period; the I/O thread's alone
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
    std::atomic<bool> stop_{false};
    // 0 when the I/O thread runs at real-time priority, else why not (an
    // errno). Written where the thread starts, read by PathNote.
    std::atomic<int> realtimeError_{0};

  private:
    void Run();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread thread_;
};

class AlsaPlaybackStream : public AlsaStream {
  public:
    AlsaPlaybackStream(std::unique_ptr<AlsaPcmIo> io, QString pcm);
    ~AlsaPlaybackStream() override;
    void Start() override {}
    // Times the PCM ran dry with sound waiting here, or went on with silence
    // that the next queued sound then followed: each is a gap.
    uint64_t Underruns() override { return gaps_.load(std::memory_order_relaxed); }
    bool CountsUnderruns() const override { return true; }

  private:
    void Move() override;
    void Restarted() override;
    std::atomic<uint64_t> gaps_{0};
    uint64_t xrunsSeen_ = 0;      // I/O thread
    bool silencePlayed_ = false;  // I/O thread: silence went out since the last sound
    bool started_ = false;        // I/O thread: some sound was written
};

class AlsaRecordingStream : public AlsaStream {
  public:
    AlsaRecordingStream(std::unique_ptr<AlsaPcmIo> io, QString pcm, bool linked);
    ~AlsaRecordingStream() override;
    // Starts the capture, unless it is linked to a playback PCM: then both
    // start together when the playback starts.
    void Start() override { running_.store(true, std::memory_order_release); }
    uint64_t LostFrames() override {
        return mover_.LostBytes() / io_->FrameBytes() + io_->LostFrames();
    }

  private:
    void Move() override;
    void Restarted() override;
    bool linked_;  // UI thread while the I/O thread is stopped, else read-only
    std::atomic<bool> running_{false};
    bool startAsked_ = false;  // I/O thread
};

}  // namespace tonalyx::audio
