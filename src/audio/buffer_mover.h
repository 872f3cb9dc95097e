// The mover's side of a stream's queued buffers: takes headers from the
// BufferQueue in turn and copies samples into them (recording) or out of them
// (playback), publishing progress as buffer_queue.h describes. Runs on the
// thread that moves samples (I/O thread or virtual clock), never allocates.
#pragma once

#include "buffer_queue.h"

#include <cstdint>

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

    // Reset: sets the done bit of the current and every queued buffer and
    // forgets them all.
    void ReturnAll();

  private:
    bool Current();

    WaveBufferHeader* current_ = nullptr;
    uint32_t position_ = 0;  // bytes of current_ already moved
};
