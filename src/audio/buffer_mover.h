// The mover's side of a stream's queued buffers: takes headers from the
// BufferQueue in turn and copies samples into them (recording) or out of them
// (playback), publishing progress as buffer_queue.h describes. Runs on the
// thread that moves samples (I/O thread or virtual clock), never allocates
// once its capture backlog is set up.
#pragma once

#include "buffer_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonalyx::audio {

class BufferMover {
  public:
    BufferQueue queue;  // the owner pushes here (Queue)

    // Recording: free room in the current buffer, popping the next queued
    // one when needed; nullptr when no buffer is queued (the samples are
    // then dropped).
    char* CaptureSpace(uint32_t* bytes);
    // Recording: `bytes` were written at CaptureSpace; publishes the count
    // and hands the buffer back when it is full.
    void CaptureCommit(uint32_t bytes);

    // Playback: samples still to play in the current buffer, popping the
    // next queued one when needed; nullptr when nothing is queued.
    const char* PlaybackData(uint32_t* bytes);
    // Playback: `bytes` went to the device; the buffer is handed back (done)
    // when all of it has.
    void PlaybackConsume(uint32_t bytes);

    // Recording with a backlog: what arrives while no buffer is queued (the
    // pump is held up) waits in a ring of `bytes` behind the queued buffers
    // and goes into them, in order, as they are queued again. Allocates the
    // ring; call when the stream is opened, not on the pump thread.
    void EnableCaptureBacklog(uint32_t bytes);
    // Recording: `bytes` arrived from the device. Fills the queued buffers
    // behind what the backlog holds; what neither has room for is lost and
    // counted.
    void CaptureIncoming(const char* data, uint32_t bytes);
    // Recording: moves the backlog into buffers queued meanwhile.
    void DrainBacklog();
    // Bytes that arrived and were lost because the backlog was full.
    uint64_t LostBytes() const { return lost_.load(std::memory_order_relaxed); }

    // Reset: sets the done bit of the current and every queued buffer and
    // forgets them all, and empties the backlog.
    void ReturnAll();

  private:
    bool Current();

    WaveBufferHeader* current_ = nullptr;
    uint32_t position_ = 0;  // bytes of current_ already moved

    std::vector<char> backlog_;  // ring; empty when there is none
    size_t backlogStart_ = 0;    // oldest byte
    size_t backlogUsed_ = 0;
    std::atomic<uint64_t> lost_{0};
};

}  // namespace tonalyx::audio
