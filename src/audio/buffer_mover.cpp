// Moves samples into and out of queued buffers on the mover's thread; the
// order of the stores is the hand-over of buffer_queue.h.
#include "buffer_mover.h"

#include <algorithm>
#include <cstring>

namespace tonalyx::audio {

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

void BufferMover::EnableCaptureBacklog(uint32_t bytes) {
    backlog_.assign(bytes, 0);
    backlogStart_ = 0;
    backlogUsed_ = 0;
}

void BufferMover::DrainBacklog() {
    while (backlogUsed_ > 0) {
        uint32_t room = 0;
        char* space = CaptureSpace(&room);
        if (!space) return;
        const size_t contiguous = std::min(backlogUsed_, backlog_.size() - backlogStart_);
        const auto n = static_cast<uint32_t>(std::min<size_t>(contiguous, room));
        std::memcpy(space, backlog_.data() + backlogStart_, n);
        CaptureCommit(n);
        backlogStart_ = (backlogStart_ + n) % backlog_.size();
        backlogUsed_ -= n;
    }
}

void BufferMover::CaptureIncoming(const char* data, uint32_t bytes) {
    DrainBacklog();
    while (bytes > 0) {
        if (backlogUsed_ == 0) {
            uint32_t room = 0;
            if (char* space = CaptureSpace(&room)) {
                const uint32_t n = std::min(room, bytes);
                std::memcpy(space, data, n);
                CaptureCommit(n);
                data += n;
                bytes -= n;
                continue;
            }
        }
        // No buffer queued, or older samples still wait: into the backlog.
        const size_t free = backlog_.size() - backlogUsed_;
        if (free == 0) {
            lost_.fetch_add(bytes, std::memory_order_relaxed);
            return;
        }
        const size_t end = (backlogStart_ + backlogUsed_) % backlog_.size();
        const size_t n = std::min<size_t>({bytes, free, backlog_.size() - end});
        std::memcpy(backlog_.data() + end, data, n);
        backlogUsed_ += n;
        data += n;
        bytes -= static_cast<uint32_t>(n);
    }
}

void BufferMover::ReturnAll() {
    backlogStart_ = 0;
    backlogUsed_ = 0;
    if (current_) current_->flags.fetch_or(WaveBufferDone, std::memory_order_release);
    current_ = nullptr;
    position_ = 0;
    while (WaveBufferHeader* header = queue.Pop())
        header->flags.fetch_or(WaveBufferDone, std::memory_order_release);
}

}  // namespace tonalyx::audio
