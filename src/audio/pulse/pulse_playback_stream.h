// A playback stream on the sound server. The mainloop thread writes the
// queued buffers into the server whenever the server asks for sound, and
// hands each buffer back (done) once all of it is with the server.
//
// When the server asked for more than was queued, the stream is starved: the
// next Queue wakes the mainloop through an eventfd so that the new buffer
// goes out at once rather than at the server's next request (which would not
// come: it waits for the sound it asked for). The flag and the queue form a
// two-sided hand-over, each side storing its own and then, after a full
// fence, loading the other's:
//   mainloop: finds the queue empty -> starved_ = true -> fence -> looks at
//             the queue again (and takes what came meanwhile);
//   owner:    pushes the header -> fence -> if starved_ was set, clears it
//             and wakes the mainloop.
// So a buffer pushed while the mainloop runs out is either seen by its
// second look or wakes it.
#pragma once

#include "pulse_stream.h"

#include <pulse/pulseaudio.h>

namespace tonalyx::audio {

class PulsePlaybackStream : public PulseStream {
  public:
    PulsePlaybackStream(PulseServer& server, const QByteArray& device, const WaveFormat& format,
                        const pa_sample_spec& sampleSpec, const pa_buffer_attr& attr,
                        bool measuring);
    ~PulsePlaybackStream() override;

    void Start() override {}  // plays as soon as sound is queued
    uint64_t Underruns() override { return underruns_.load(std::memory_order_relaxed); }
    uint64_t Overflows() override { return overflows_.load(std::memory_order_relaxed); }
    bool CountsUnderruns() const override { return true; }  // the server says when it ran dry

  protected:
    void Queued() override;
    void Move();
    int Connect(pa_stream* stream, const char* device, pa_stream_flags_t flags,
                const pa_cvolume* volume) override;

  private:
    static void Writable(pa_stream* stream, size_t bytes, void* self);
    static void RanDry(pa_stream* stream, void* self);
    static void Overflowed(pa_stream* stream, void* self);
    static void Woken(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags,
                      void* self);

    int wakeFd_ = -1;
    pa_io_event* wakeEvent_ = nullptr;  // under the mainloop lock
    std::atomic<bool> starved_{false};
    // The server ran out of sound: counted as a gap once more sound follows
    // (the end of the sound, with nothing more queued, is no gap).
    bool gapPending_ = false;  // mainloop thread
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> overflows_{0};
};

}  // namespace tonalyx::audio
