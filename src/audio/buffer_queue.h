// The hand-over of queued buffer headers between the owner of the buffers
// (the pump or the UI thread, under their engine's lock, or the worker of a
// loopback report or glitch hunt that owns its streams) and the thread that
// moves the samples (the system devices' I/O thread, or whoever advances the
// virtual clock). Lock-free, fixed size, allocates nothing.
//
// Hand-over protocol, for one header:
//  1. The owner fills data, bufferLength, user, stores bytesRecorded = 0 and
//     flags = 0, and pushes the header's address: the push is a release store
//     of `tail_`, so the mover, whose pop reads `tail_` with acquire, sees the
//     filled header.
//  2. The mover alone touches the header from then on: it copies samples into
//     (recording) or out of (playback) data, and publishes progress:
//       recording: after each copy bytesRecorded.store(n, release); when the
//                  buffer is full it first sets the done bit (release) and then
//                  stores bytesRecorded = bufferLength last;
//       playback:  when every byte has gone to the device it sets the done bit
//                  (release) last.
//     After that last store the mover never touches the header again.
//  3. The owner polls with acquire loads (bytesRecorded == bufferLength for a
//     recording buffer, the done bit for a playback buffer). Once it sees it,
//     the samples the mover wrote are visible and the header is the owner's
//     again: it may read the data and queue the header anew (step 1).
//  Reset runs on the mover's side (its thread, or under the virtual devices'
//  lock) while the owner waits for it; it sets the done bit of the current and
//  every queued header and empties the queue.
//
// One producer at a time (the engine's lock serialises the pump and the UI
// thread; a worker is alone with its streams) and one consumer at a time (the
// mover).
#pragma once

#include "wave_device.h"

#include <atomic>
#include <cstddef>

namespace tonalyx::audio {

class BufferQueue {
  public:
    static constexpr size_t Capacity = 8;  // headers; the devices use two

    // Producer: false when full.
    bool Push(WaveBufferHeader* header) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= Capacity) return false;
        slots_[tail % Capacity] = header;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest header, or nullptr when empty.
    WaveBufferHeader* Pop() {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return nullptr;
        WaveBufferHeader* header = slots_[head % Capacity];
        head_.store(head + 1, std::memory_order_release);
        return header;
    }

    // Headers pushed and not yet popped; a snapshot, either side (the head
    // is read first, so it is never past the tail read after it).
    size_t Size() const {
        const size_t head = head_.load(std::memory_order_acquire);
        return tail_.load(std::memory_order_acquire) - head;
    }

  private:
    WaveBufferHeader* slots_[Capacity] = {};
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

}  // namespace tonalyx::audio
