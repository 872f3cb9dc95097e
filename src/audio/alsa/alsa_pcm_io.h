// One PCM opened for a stream: its hardware parameters set (format, channels,
// rate, period and buffer sizes), its software parameters (start as soon as
// a period is written, timestamps on the monotonic clock), and the transfers
// the stream's I/O thread makes. An xrun (-EPIPE) or a suspend is recovered
// with snd_pcm_recover and counted, never passed over.
//
// Threads: Open and the destructor on the UI or a command's thread; the
// transfers (Write, Read, Room, Ready, Wait) on the I/O thread alone; the
// counters and ClockReading on any thread. ClockReading asks snd_pcm_status
// on its caller's thread while the I/O thread may transfer: the position it
// pairs with the status is the one of a sequence count the I/O thread keeps
// even outside its transfers, so a reading that straddles a transfer is
// dropped and taken again.
#pragma once

#include "audio/stream_clock.h"
#include "audio/wave_device.h"

#include <alsa/asoundlib.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tonalyx::audio {

// The sizes asked for; the PCM may round them to what it can do, unless
// they are exact (the user's choice): then it takes them or the open fails.
struct AlsaStreamSizes {
    uint32_t periodFrames = 0;
    uint32_t bufferFrames = 0;
    bool exact = false;
};

// The sizes for `bufferMs` of sound at `rate`: the buffer that long, in
// periods of a quarter of it.
AlsaStreamSizes AlsaSizesFor(uint32_t rate, int bufferMs);
// Exactly `periodMs` and `bufferMs` at `rate`, in whole frames (a buffer of
// whole periods in ms is one in frames).
AlsaStreamSizes AlsaChosenSizes(uint32_t rate, double periodMs, double bufferMs);

class AlsaPcmIo {
  public:
    // Opens and sets up `name`; WaveOk, or a code of the layer with the
    // reason on one line in *why (a busy card, a format refused and what the
    // PCM takes instead).
    static int Open(const QString& name, snd_pcm_stream_t direction, const WaveFormat& format,
                    AlsaStreamSizes sizes, std::unique_ptr<AlsaPcmIo>* io, QString* why);
    ~AlsaPcmIo();
    AlsaPcmIo(const AlsaPcmIo&) = delete;
    AlsaPcmIo& operator=(const AlsaPcmIo&) = delete;

    snd_pcm_t* Pcm() const { return pcm_; }
    snd_pcm_format_t Format() const { return format_; }
    uint32_t FrameBytes() const { return frameBytes_; }
    uint32_t Channels() const { return channels_; }
    uint32_t Rate() const { return rate_; }
    AlsaStreamSizes Sizes() const { return sizes_; }
    bool Playback() const { return playback_; }

    // ---- I/O thread ----
    // Frames that can be written (playback) or read (capture) now; 0 after a
    // recovered xrun or when the PCM is gone.
    uint32_t Ready();
    // Frames the playback PCM holds that are not played yet.
    uint32_t Queued();
    // Writes up to `frames`; the frames written (0 after a recovered xrun).
    uint32_t Write(const char* data, uint32_t frames);
    // Reads up to `frames`; the frames read (0 after a recovered xrun).
    uint32_t Read(char* data, uint32_t frames);
    // Waits up to `ms` for the PCM to be ready.
    void Wait(int ms);
    // Starts a capture PCM (also after a recovered xrun).
    void StartCapture();
    // Stops at once, dropping what is queued, and makes it ready to start
    // again; the position counts from 0 again.
    void Restart();

    // ---- any thread ----
    uint64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }
    // Capture: frames lost in xruns (those the buffer held, and those that
    // came while it stood): what the last look before the xrun left unread
    // plus the frames of the time since that look.
    uint64_t LostFrames() const { return lost_.load(std::memory_order_relaxed); }
    // The PCM went away (the card was removed, the sound server stopped).
    bool Gone() const { return gone_.load(std::memory_order_relaxed); }
    // One reading of where the stream's first frame met the device (see
    // stream_clock.h); false while the PCM does not run or the reading
    // straddled a transfer.
    bool ClockReading(StreamClockReading* reading);

  private:
    AlsaPcmIo(snd_pcm_t* pcm, bool playback) : pcm_(pcm), playback_(playback) {}
    // After a failed transfer: recovers an xrun or a suspend and counts it;
    // marks the PCM gone when it cannot be recovered.
    void Recover(int error);
    void BeginTransfer() { sequence_.fetch_add(1, std::memory_order_acq_rel); }
    void EndTransfer(uint32_t frames);
    // Capture: notes the time of a look at the PCM and the frames it found
    // ready, which reads then take away.
    void Look(uint32_t unread);

    snd_pcm_t* pcm_;
    const bool playback_;
    snd_pcm_format_t format_ = SND_PCM_FORMAT_S16_LE;
    uint32_t frameBytes_ = 4, channels_ = 2, rate_ = 44100;
    AlsaStreamSizes sizes_;
    std::atomic<uint64_t> sequence_{0};    // odd during a transfer
    std::atomic<int64_t> transferred_{0};  // frames written or read since the start
    std::atomic<uint64_t> xruns_{0};
    std::atomic<uint64_t> lost_{0};
    std::atomic<bool> gone_{false};
    // Capture, I/O thread only: the last look's time and what is unread of it.
    int64_t lookNs_ = 0;
    uint64_t unreadAtLook_ = 0;
};

}  // namespace tonalyx::audio
