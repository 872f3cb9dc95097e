#include "own_shm.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tonalyx::testing {

namespace {

int ThreadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

// A mount namespace takes in the whole process only while it has one thread
// (a sanitizer's runtime may already have started one of its own).
bool GiveThisProcessItsOwnShm() {
    if (ThreadCount() != 1) return false;
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Mounts made here must not show outside, nor the machine's here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tonalyx-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV,
                   "mode=1777,size=512m") == 0;
}

// Before main(), so before any thread of the test's own.
const bool ownShm = GiveThisProcessItsOwnShm();

}  // namespace

void TakeTurnOnSharedShm() {
    static int turn = -1;
    if (ownShm || turn >= 0) return;
    const QByteArray path = QDir::tempPath().toLocal8Bit() + "/tonalyx-jack-tests.lock";
    turn = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    // The lock goes with the process however it ends.
    if (turn >= 0) ::flock(turn, LOCK_EX);
}

}  // namespace tonalyx::testing
