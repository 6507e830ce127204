// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/support/Scheduling.h"

#include "platform/trace/Trace.h"

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

// Reads a thread's policy and nice value by its tid and prints the pair readably.
void PrintTo(const Scheduling& s, std::ostream* os) {
    *os << (s.policy == SCHED_IDLE    ? "SCHED_IDLE"
            : s.policy == SCHED_OTHER ? "SCHED_OTHER"
                                      : "?")
        << " nice " << s.nice;
}

int NiceOf(long tid) {
    // -1 is also a valid nice value, so only errno can mark an error.
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(tid));
}

int PolicyOf(long tid) {
    return sched_getscheduler(pid_t(tid)) & ~SCHED_RESET_ON_FORK;
}

Scheduling SchedulingOf(long tid) {
    return {PolicyOf(tid), NiceOf(tid)};
}

// Tries the raise on a short-lived thread, since Linux keeps nice per thread and the caller's
// stays unchanged.
bool MayRaise() {
    bool allowed = false;
    std::thread probe([&] {
        const long tid = trace::CurrentThreadId();
        const int nice = NiceOf(tid);
        // At -20, asking for -21 would be clamped and still succeed.
        allowed = nice > -20 && setpriority(PRIO_PROCESS, id_t(tid), nice - 1) == 0;
    });
    probe.join();
    return allowed;
}

} // namespace testing_support
