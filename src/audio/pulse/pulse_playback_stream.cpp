// Writing queued buffers into a playback stream (see pulse_playback_stream.h).
#include "pulse_playback_stream.h"

#include "pulse_server.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tonalyx::audio {

PulsePlaybackStream::PulsePlaybackStream(PulseServer& server, const QByteArray& device,
                                         const WaveFormat& format, const pa_sample_spec& sampleSpec,
                                         const pa_buffer_attr& attr, bool measuring)
    : PulseStream(server, Direction::Playback, device, format, sampleSpec, attr, measuring) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    PulseLock lock(server_.Mainloop());
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(server_.Mainloop());
    if (wakeFd_ >= 0) wakeEvent_ = api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, &Woken, this);
}

PulsePlaybackStream::~PulsePlaybackStream() {
    Close();
    {
        PulseLock lock(server_.Mainloop());
        if (wakeEvent_) pa_threaded_mainloop_get_api(server_.Mainloop())->io_free(wakeEvent_);
        wakeEvent_ = nullptr;
    }
    if (wakeFd_ >= 0) close(wakeFd_);
}

int PulsePlaybackStream::Connect(pa_stream* stream, const char* device, pa_stream_flags_t flags,
                                 const pa_cvolume* volume) {
    pa_stream_set_write_callback(stream, &Writable, this);
    pa_stream_set_underflow_callback(stream, &RanDry, this);
    pa_stream_set_overflow_callback(stream, &Overflowed, this);
    const pa_buffer_attr attr = Attr();
    return pa_stream_connect_playback(stream, device, &attr, flags, volume, nullptr);
}

void PulsePlaybackStream::Queued() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (starved_.load(std::memory_order_relaxed) && starved_.exchange(false)) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    }
}

void PulsePlaybackStream::Move() {
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    for (;;) {
        uint32_t pending = 0;
        const char* data = mover_.PlaybackData(&pending);
        if (!data) {
            starved_.store(true, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            data = mover_.PlaybackData(&pending);
            if (!data) return;
            starved_.store(false, std::memory_order_relaxed);
        }
        const size_t room = pa_stream_writable_size(stream_);
        if (room == 0 || room == static_cast<size_t>(-1)) return;
        size_t bytes = std::min<size_t>(room, pending);
        void* at = nullptr;
        // Into the server's own memory: no copy of ours, no allocation.
        if (pa_stream_begin_write(stream_, &at, &bytes) < 0 || !at) return;
        bytes = std::min<size_t>(bytes, pending) / frameBytes_ * frameBytes_;
        if (bytes == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        std::memcpy(at, data, bytes);
        if (pa_stream_write(stream_, at, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        mover_.PlaybackConsume(static_cast<uint32_t>(bytes));
        if (gapPending_) {
            gapPending_ = false;
            underruns_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

// ---- Callbacks: mainloop thread, under its lock; no allocation. ----

void PulsePlaybackStream::Writable(pa_stream*, size_t, void* self) {
    static_cast<PulsePlaybackStream*>(self)->Move();
}

void PulsePlaybackStream::RanDry(pa_stream*, void* self) {
    static_cast<PulsePlaybackStream*>(self)->gapPending_ = true;
}

void PulsePlaybackStream::Overflowed(pa_stream*, void* self) {
    static_cast<PulsePlaybackStream*>(self)->overflows_.fetch_add(1, std::memory_order_relaxed);
}

void PulsePlaybackStream::Woken(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t,
                                void* self) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
    static_cast<PulsePlaybackStream*>(self)->Move();
}

}  // namespace tonalyx::audio
