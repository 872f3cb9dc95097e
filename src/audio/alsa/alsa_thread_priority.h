// Real-time scheduling for the ALSA I/O threads: SCHED_FIFO at a modest
// priority, as JACK's and the sound servers' clients run theirs, so that a
// busy machine does not hold a thread past its period (an xrun). Where the
// system refuses it (no CAP_SYS_NICE, and RLIMIT_RTPRIO below the priority
// or 0), the thread runs at normal priority: that is said in words, once
// per listing or run, and is never a failure.
#pragma once

#include <QString>

#include <pthread.h>

namespace tonalyx::audio {

// The real-time priority asked for (of 1..99): above the desktop's threads,
// below JACK's server (which asks 10 and more for its own).
inline constexpr int AlsaIoThreadPriority = 5;

// Moves `thread` to SCHED_FIFO; under an RLIMIT_RTPRIO below the priority
// but above 0, at that limit. 0 when granted, else the error (EPERM: no
// permission). Any thread, for a thread that has not begun its work.
int RequestRealtime(pthread_t thread);

// Whether a thread of this process would be granted real-time scheduling
// now: the calling thread asks and goes back to its own scheduling. 0 or
// the error, as RequestRealtime.
int ProbeRealtime();

// "the ALSA I/O threads run at normal priority: real-time scheduling was
// refused (...)" for a refusal `error`; the state in words for 0.
QString AlsaRealtimeText(int error);

}  // namespace tonalyx::audio
