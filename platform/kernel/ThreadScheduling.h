// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// How the seven thread priority levels act on a Linux thread's scheduling, with what an ordinary
// user falls back on where the kernel refuses: a raise service (the desktop's RealtimeKit, which
// the application plugs in) for a raise, and nice 19 in place of the idle class where the process
// could not take a thread out of it again.

#include <atomic>
#include <sys/types.h>

class ThreadScheduling {
public:
    // Main thread, at start-up: raises this process's RLIMIT_NICE soft limit to its hard limit,
    // so that an administrator's limits.conf entry takes effect.
    static void RaiseNiceLimit();

    // Sets thread tid of this process to nice in SCHED_OTHER, or as near as the service allows;
    // true once done. Called on any thread.
    using RaiseService = bool (*)(long tid, int nice);
    // Main thread, at start-up: the service that Apply asks where the kernel refuses a raise
    // (none at first).
    static void SetRaiseService(RaiseService service);

    // Any thread, while tid is known to name the thread (the caller keeps it from ending). Gives
    // the thread the scheduling of level: its nice offset from baseNice for the six upper
    // levels (clamped to -20..19), SCHED_IDLE for THREAD_PRIORITY_IDLE. A raise the kernel refuses
    // is asked of the raise service. Where the process could not take the thread out of the idle
    // class again, THREAD_PRIORITY_IDLE is nice 19 instead. False, with the thread's scheduling as
    // it was, where neither the kernel nor the service applied the level. held, where given, is
    // where the level the thread has is kept: set to level whenever it is applied, here or by
    // ApplyLastAsked after a late answer; it must stay valid until Forget(tid).
    static bool Apply(pid_t tid, int level, int baseNice, std::atomic<int>* held = nullptr);

    // Any thread, for a raise service whose answer came after Apply stopped waiting for it (the
    // service may have changed the thread's scheduling by then): gives thread tid once more the
    // level Apply was last asked for it, as far as the kernel allows without the service, so that
    // the late change does not outlast a later level; where that level is then applied (the late
    // grant was the level itself, or the kernel now makes the later one), it is the level held and
    // traced. Nothing for a thread that Apply was not asked about or that has ended (Forget).
    static void ApplyLastAsked(long tid);
    // The thread tid itself, as it ends (before its id may name another thread): Apply's record of
    // the level last asked for it goes.
    static void Forget(pid_t tid);

    // Whether this process may itself take a thread at nice out of the idle class (CAP_SYS_NICE,
    // or RLIMIT_NICE allowing that nice value).
    static bool MayLeaveIdle(int nice);
};
