// What the playback and the recording stream on the sound server share: the
// server stream's life (connect, wait until it runs, lose it when the server
// or the device goes, make it anew when they are back), the queued buffers
// (buffer_mover.h), the per-stream volume and the server's clock.
//
// Threads and the hand-over:
//  - The owner (pump or UI thread under the engine's lock, or a worker alone
//    with its streams) pushes headers with Queue,
//    lock-free (buffer_queue.h); that is all it does on the pump thread.
//  - The mainloop thread moves samples between the server and the queued
//    buffers in the stream's read or write callback, holding the mainloop
//    lock; it publishes each buffer's progress with release stores, as
//    buffer_queue.h says, and the owner reads them with acquire loads.
//  - Open, Reset, volume, the clock and the destructor run on the UI thread
//    (or the report's thread) and take the mainloop lock: while they hold it
//    no callback runs, so Reset may hand every buffer back.
//  - The watch thread (pulse_server.h), holding the mainloop lock, drops a
//    server stream that died and makes a new one when the server or the
//    device is back.
//  - broken_, the counters and the volume word are atomics, read by anyone.
#pragma once

#include "audio/buffer_mover.h"
#include "audio/wave_device.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <vector>

namespace tonalyx::audio {

class PulseServer;
struct StreamClockReading;

// Remembers the volume last set on a playback device, for the next stream on
// it (pulse_wave_devices.cpp). Any thread.
void KeepPlaybackVolume(const QByteArray& device, uint32_t leftAndRight);

class PulseStream : public WaveStream {
  public:
    enum class Direction { Playback, Capture };

    PulseStream(PulseServer& server, Direction direction, const QByteArray& device,
                const WaveFormat& format, const pa_sample_spec& sampleSpec,
                const pa_buffer_attr& attr, bool measuring);
    ~PulseStream() override;

    // UI thread: connects and waits until the stream runs; a layer result.
    int Open(uint32_t volume);

    int Queue(WaveBufferHeader* header) override;
    void Reset() override;
    bool Broken() override { return broken_.load(std::memory_order_acquire); }
    uint32_t Volume() override { return volume_.load(std::memory_order_relaxed); }
    void SetVolume(uint32_t leftAndRight) override;
    bool FirstFrameTime(int64_t* steadyNs) override;

    // Watch thread, under the mainloop lock.
    void DropDeadStream();  // the server stream failed: let it go
    void ReopenIfWanted();  // make a new one when server and device are there

  protected:
    // Lets the server stream go and stops for good; every subclass calls it
    // first in its destructor, so that no callback reaches a half-destroyed
    // stream. Takes the mainloop lock.
    void Close();
    // Owner's thread, after a header was pushed (Queue).
    virtual void Queued() {}
    // The buffer sizes asked of the server.
    pa_buffer_attr Attr() const { return attr_; }
    // Under the mainloop lock: installs the data callbacks on `stream` and
    // connects it; libpulse's result.
    virtual int Connect(pa_stream* stream, const char* device, pa_stream_flags_t flags,
                        const pa_cvolume* volume) = 0;
    // The stream index counted from the first frame of the server stream to
    // the first frame that went into a queued buffer (recording: what came
    // before the start; playback: 0).
    virtual int64_t FramesBeforeFirst() const { return 0; }

    pa_stream* stream_ = nullptr;  // under the mainloop lock
    BufferMover mover_;
    PulseServer& server_;
    const WaveFormat format_;
    const pa_sample_spec spec_;
    const uint32_t frameBytes_;
    std::atomic<bool> broken_{false};

  private:
    // Readings of the server's clock for a while (stream_clock.h); false
    // when the stream is gone. Takes the mainloop lock.
    bool ReadServerClock(std::vector<StreamClockReading>* readings);
    bool MakeStream();    // under the mainloop lock; false when libpulse refused
    void ForgetStream();  // under the mainloop lock: disconnects and drops stream_
    void ApplyVolume();   // under the mainloop lock
    pa_cvolume StreamVolume() const;
    static void StateChanged(pa_stream* stream, void* self);
    static void Moved(pa_stream* stream, void* self);

    const Direction direction_;
    const QByteArray device_;
    const pa_buffer_attr attr_;
    const bool measuring_;
    bool closed_ = false;     // Reset ran: never reopen (under the mainloop lock)
    bool movedAway_ = false;  // the server moved stream_ elsewhere (under the lock)
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
};

}  // namespace tonalyx::audio
