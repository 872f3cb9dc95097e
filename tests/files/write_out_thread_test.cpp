// The write-out to disk of a running recording runs on a thread of its own,
// never on the thread that appends the blocks (the pump), where slow media
// would hold up playback and capture. The system call is replaced here by
// one that notes the calling thread.
#include "files/recorder.h"
#include "recorder_fixture.h"
#include "support/wait_until.h"
#include "support/test_engine.h"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace tonalyx::files;

namespace {
std::mutex CallsMutex;
std::vector<std::thread::id> CallingThreads;
}  // namespace

// Takes the place of the C library's function in this test program.
extern "C" int sync_file_range(int, off64_t, off64_t, unsigned int) {
    std::lock_guard lock(CallsMutex);
    CallingThreads.push_back(std::this_thread::get_id());
    return 0;
}

namespace {

TEST_F(RecorderTest, WriteOutToDiskIsNotDoneByTheAppendingThread) {
    {
        std::lock_guard lock(CallsMutex);
        CallingThreads.clear();
    }
    StartGeneratorRecording();
    // 3 s of blocks appended on this thread, as the pump does; the file is
    // written out meanwhile, before the recording stops.
    Tick(150);
    EXPECT_TRUE(WaitUntil(
        [] {
            std::lock_guard lock(CallsMutex);
            return !CallingThreads.empty();
        },
        std::chrono::seconds(5)));
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    std::lock_guard lock(CallsMutex);
    for (const std::thread::id& id : CallingThreads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
