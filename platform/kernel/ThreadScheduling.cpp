// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/ThreadScheduling.h"

#include "platform/kernel/PriorityLevel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kLowestNice = 19;

std::atomic<ThreadScheduling::RaiseService> g_raiseService{nullptr};

bool HasCapSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    return data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE);
}

// Sets a thread of the given policy to nice in SCHED_OTHER; false, with errno from the kernel and
// the thread as it was, where it refused.
bool SetNice(pid_t tid, int policy, int nice) {
    // RealtimeKit sets SCHED_RESET_ON_FORK, which only a privileged caller may clear.
    const int resetOnFork = policy & SCHED_RESET_ON_FORK;
    const bool idle = (policy & ~SCHED_RESET_ON_FORK) == SCHED_IDLE;
    sched_param param{};
    if (idle && sched_setscheduler(tid, SCHED_OTHER | resetOnFork, &param) != 0)
        return false;
    if (setpriority(PRIO_PROCESS, id_t(tid), nice) == 0)
        return true;
    const int error = errno;
    if (idle)
        sched_setscheduler(tid, SCHED_IDLE | resetOnFork, &param);
    errno = error;
    return false;
}

} // namespace

void ThreadScheduling::RaiseNiceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NICE, &limit);
    }
}

void ThreadScheduling::SetRaiseService(RaiseService service) {
    g_raiseService.store(service);
}

bool ThreadScheduling::MayLeaveIdle(int nice) {
    if (HasCapSysNice())
        return true;
    // The kernel's rule: RLIMIT_NICE n allows nice values down to 20 - n.
    rlimit limit{};
    return getrlimit(RLIMIT_NICE, &limit) == 0 &&
           (limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - nice) <= limit.rlim_cur);
}

bool ThreadScheduling::Apply(pid_t tid, int levelValue, int baseNice) {
    const PriorityLevel* level = PriorityLevel::Of(levelValue);
    if (!level)
        return false;
    const int policy = sched_getscheduler(tid);
    if (policy < 0)
        return false;
    const bool idle = (policy & ~SCHED_RESET_ON_FORK) == SCHED_IDLE;
    if (level->schedulingClass == PriorityLevel::Class::Idle) {
        if (idle)
            return true;
        if (!MayLeaveIdle(baseNice)) {
            // Linux would keep the thread in the idle class, where a busy machine can hold back
            // its stop for as long as the load lasts: the lowest nice value instead.
            return setpriority(PRIO_PROCESS, id_t(tid), kLowestNice) == 0;
        }
        // Leaving the idle class again needs the right to the nice value the thread has then.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(tid));
        if (nice < baseNice && !MayLeaveIdle(nice) &&
            setpriority(PRIO_PROCESS, id_t(tid), baseNice) != 0)
            return false;
        sched_param param{};
        return sched_setscheduler(tid, SCHED_IDLE | (policy & SCHED_RESET_ON_FORK), &param) == 0;
    }
    const int nice = std::clamp(baseNice + level->niceOffset, -20, kLowestNice);
    if (SetNice(tid, policy, nice))
        return true;
    if (errno != EPERM && errno != EACCES)
        return false;
    const RaiseService service = g_raiseService.load();
    return service && service(tid, nice);
}
