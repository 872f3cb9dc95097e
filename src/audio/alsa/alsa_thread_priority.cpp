// Asking real-time scheduling for the ALSA I/O threads (see
// alsa_thread_priority.h).
#include "alsa_thread_priority.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace tonalyx::audio {

namespace {

// RLIMIT_RTPRIO's soft limit; 0 when it cannot be read.
rlim_t RealtimeLimit() {
    rlimit limit{};
    return getrlimit(RLIMIT_RTPRIO, &limit) == 0 ? limit.rlim_cur : 0;
}

}  // namespace

int RequestRealtime(pthread_t thread) {
    sched_param param{};
    param.sched_priority = AlsaIoThreadPriority;
    int error = pthread_setschedparam(thread, SCHED_FIFO, &param);
    // A user allowed a lower real-time priority than ours gets that.
    if (const rlim_t limit = RealtimeLimit();
        error == EPERM && limit > 0 && limit < static_cast<rlim_t>(AlsaIoThreadPriority)) {
        param.sched_priority = static_cast<int>(limit);
        error = pthread_setschedparam(thread, SCHED_FIFO, &param);
    }
    return error;
}

int ProbeRealtime() {
    const pthread_t self = pthread_self();
    int policy = 0;
    sched_param own{};
    if (const int error = pthread_getschedparam(self, &policy, &own)) return error;
    const int error = RequestRealtime(self);
    // Going back to the scheduling one had is always allowed.
    if (error == 0) pthread_setschedparam(self, policy, &own);
    return error;
}

QString AlsaRealtimeText(int error) {
    if (error == 0)
        return QStringLiteral("the ALSA I/O threads run at real-time priority (SCHED_FIFO %1)")
            .arg(AlsaIoThreadPriority);
    const QString why = error == EPERM
                            ? QStringLiteral(
                                  "no permission, RLIMIT_RTPRIO is %1: allow it, for example with "
                                  "'@audio - rtprio 95' in /etc/security/limits.d/ and the user in "
                                  "the 'audio' group")
                                  .arg(static_cast<qulonglong>(RealtimeLimit()))
                            : QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral(
               "the ALSA I/O threads run at normal priority: real-time scheduling (SCHED_FIFO "
               "%1) was refused (%2), so a busy machine may make xruns")
        .arg(AlsaIoThreadPriority)
        .arg(why);
}

}  // namespace tonalyx::audio
