// The mover's side of the buffer hand-over: queue bounds, partial and full
// capture, playback completion, reset.
#include "audio/buffer_mover.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tonalyx::audio;

namespace {

struct Buffer {
    int16_t samples[8] = {};
    WaveBufferHeader header;
    Buffer() {
        header.data = samples;
        header.bufferLength = sizeof(samples);
    }
};

TEST(BufferQueue, HoldsItsCapacityThenRefuses) {
    BufferQueue queue;
    Buffer buffers[BufferQueue::Capacity + 1];
    for (size_t i = 0; i < BufferQueue::Capacity; ++i) EXPECT_TRUE(queue.Push(&buffers[i].header));
    EXPECT_FALSE(queue.Push(&buffers[BufferQueue::Capacity].header));
    EXPECT_EQ(queue.Pop(), &buffers[0].header);  // first in, first out
    EXPECT_TRUE(queue.Push(&buffers[BufferQueue::Capacity].header));
}

TEST(BufferMover, CaptureFillsInTurnAndPublishesFullLast) {
    BufferMover mover;
    Buffer a, b;
    mover.queue.Push(&a.header);
    mover.queue.Push(&b.header);
    const int16_t frames[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    uint32_t room = 0;
    char* space = mover.CaptureSpace(&room);
    ASSERT_EQ(space, reinterpret_cast<char*>(a.samples));
    EXPECT_EQ(room, 16u);
    std::memcpy(space, frames, 6);  // an odd piece: Qt delivers what it has
    mover.CaptureCommit(6);
    EXPECT_EQ(a.header.bytesRecorded.load(), 6u);
    EXPECT_EQ(a.header.flags.load(), 0u);

    space = mover.CaptureSpace(&room);
    EXPECT_EQ(room, 10u);
    std::memcpy(space, reinterpret_cast<const char*>(frames) + 6, 10);
    mover.CaptureCommit(10);
    EXPECT_EQ(a.header.bytesRecorded.load(), 16u);
    EXPECT_EQ(a.header.flags.load(), WaveBufferDone);
    EXPECT_EQ(std::memcmp(a.samples, frames, 16), 0);

    space = mover.CaptureSpace(&room);  // on into the next buffer
    EXPECT_EQ(space, reinterpret_cast<char*>(b.samples));
    mover.CaptureCommit(4);
    EXPECT_EQ(b.header.bytesRecorded.load(), 4u);

    mover.ReturnAll();  // reset: the partly filled buffer comes back done
    EXPECT_EQ(b.header.flags.load(), WaveBufferDone);
    EXPECT_EQ(mover.CaptureSpace(&room), nullptr);
    EXPECT_EQ(room, 0u);
}

TEST(BufferMover, PlaybackMarksDoneOnlyWhenAllIsPlayed) {
    BufferMover mover;
    Buffer a, b, empty;
    empty.header.bufferLength = 0;
    mover.queue.Push(&empty.header);
    mover.queue.Push(&a.header);
    mover.queue.Push(&b.header);
    uint32_t pending = 0;
    const char* data = mover.PlaybackData(&pending);  // an empty buffer is done at once
    EXPECT_EQ(empty.header.flags.load(), WaveBufferDone);
    EXPECT_EQ(data, reinterpret_cast<const char*>(a.samples));
    EXPECT_EQ(pending, 16u);
    mover.PlaybackConsume(12);
    EXPECT_EQ(a.header.flags.load(), 0u);
    mover.PlaybackData(&pending);
    EXPECT_EQ(pending, 4u);
    mover.PlaybackConsume(4);
    EXPECT_EQ(a.header.flags.load(), WaveBufferDone);
    EXPECT_EQ(b.header.flags.load(), 0u);
    mover.ReturnAll();  // b was still queued
    EXPECT_EQ(b.header.flags.load(), WaveBufferDone);
    EXPECT_EQ(mover.PlaybackData(&pending), nullptr);
}

}  // namespace
