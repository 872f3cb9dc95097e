// Moves samples into and out of queued buffers on the mover's thread; the
// order of the stores is the hand-over of buffer_queue.h.
#include "buffer_mover.h"

bool BufferMover::Current() {
    if (current_ && position_ < current_->bufferLength) return true;
    position_ = 0;
    for (;;) {
        current_ = queue.Pop();
        if (!current_ || current_->bufferLength > 0) return current_ != nullptr;
        current_->flags.fetch_or(WaveBufferDone, std::memory_order_release);  // empty: done at once
    }
}

char* BufferMover::CaptureSpace(uint32_t* bytes) {
    if (!Current()) {
        *bytes = 0;
        return nullptr;
    }
    *bytes = current_->bufferLength - position_;
    return reinterpret_cast<char*>(current_->data) + position_;
}

void BufferMover::CaptureCommit(uint32_t bytes) {
    if (!current_ || bytes == 0) return;
    position_ += bytes;
    if (position_ >= current_->bufferLength) {
        // Full: the done bit first, then the count the pump waits for, last.
        current_->flags.fetch_or(WaveBufferDone, std::memory_order_release);
        current_->bytesRecorded.store(current_->bufferLength, std::memory_order_release);
        current_ = nullptr;
        position_ = 0;
    } else {
        current_->bytesRecorded.store(position_, std::memory_order_release);
    }
}

const char* BufferMover::PlaybackData(uint32_t* bytes) {
    if (!Current()) {
        *bytes = 0;
        return nullptr;
    }
    *bytes = current_->bufferLength - position_;
    return reinterpret_cast<const char*>(current_->data) + position_;
}

void BufferMover::PlaybackConsume(uint32_t bytes) {
    if (!current_ || bytes == 0) return;
    position_ += bytes;
    if (position_ >= current_->bufferLength) {
        // Played: the done bit is the last touch.
        current_->flags.fetch_or(WaveBufferDone, std::memory_order_release);
        current_ = nullptr;
        position_ = 0;
    }
}

void BufferMover::ReturnAll() {
    if (current_) current_->flags.fetch_or(WaveBufferDone, std::memory_order_release);
    current_ = nullptr;
    position_ = 0;
    while (WaveBufferHeader* header = queue.Pop())
        header->flags.fetch_or(WaveBufferDone, std::memory_order_release);
}
