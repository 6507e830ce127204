#pragma once
// How the seven thread priority levels act on a Linux thread's scheduling, with what an ordinary
// user falls back on where the kernel refuses: the desktop's RealtimeKit service for a raise, and
// nice 19 in place of the idle class where the process could not take a thread out of it again.

#include <sys/types.h>

class ThreadScheduling {
public:
    // Whether priority is one of the seven THREAD_PRIORITY_ levels.
    static bool IsLevel(int priority);

    // Main thread, at start-up before other threads run: raises this process's RLIMIT_NICE soft
    // limit to its hard limit, so that an administrator's limits.conf entry takes effect.
    static void RaiseNiceLimit();

    // Any thread, while tid is known to name the thread (the caller keeps it from ending). Gives
    // the thread the scheduling of level: a nice value relative to baseNice for the six upper
    // levels (clamped to -20..19), SCHED_IDLE for THREAD_PRIORITY_IDLE. A raise the kernel refuses
    // is asked of RealtimeKit. Where the process could not take the thread out of the idle class
    // again, THREAD_PRIORITY_IDLE is nice 19 instead. False, with the thread's scheduling as it
    // was, where neither the kernel nor RealtimeKit applied the level.
    static bool Apply(pid_t tid, int level, int baseNice);

    // Whether this process may itself take a thread at nice out of the idle class (CAP_SYS_NICE,
    // or RLIMIT_NICE allowing that nice value).
    static bool MayLeaveIdle(int nice);
};
