// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/ThreadScheduling.h"

#include "platform/kernel/PriorityLevel.h"
#include "platform/kernel/PrioritySites.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <linux/capability.h>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr int kLowestNice = 19;

std::atomic<ThreadScheduling::RaiseService> g_raiseService{nullptr};

// The level last asked of Apply for each thread, for ApplyLastAsked.
struct Asked {
    int level = 0;
    int baseNice = 0;
    std::atomic<int>* held = nullptr; // Apply's caller's, valid until Forget
};
// Never destroyed: threads may still end (Forget) while the process exits.
struct AskedLevels {
    // Guards levels, and is held while Apply or ApplyLastAsked set a thread's scheduling through
    // the kernel, so that of the two the later asked is the one that stays. Never held while the
    // raise service is asked.
    std::mutex mutex;
    std::unordered_map<pid_t, Asked> levels;
};

AskedLevels& TheAskedLevels() {
    static AskedLevels* const asked = new AskedLevels;
    return *asked;
}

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

namespace {

enum class Kernel { Applied, Refused, Raise };

// Gives thread tid the scheduling of level through the kernel alone: Raise, with the nice value in
// raiseNice, where the kernel refused a raise that the raise service may make.
Kernel ApplyByKernel(pid_t tid, const PriorityLevel& level, int baseNice, int& raiseNice) {
    const int policy = sched_getscheduler(tid);
    if (policy < 0)
        return Kernel::Refused;
    const bool idle = (policy & ~SCHED_RESET_ON_FORK) == SCHED_IDLE;
    const auto done = [](bool ok) { return ok ? Kernel::Applied : Kernel::Refused; };
    if (level.schedulingClass == PriorityLevel::Class::Idle) {
        if (idle)
            return Kernel::Applied;
        if (!ThreadScheduling::MayLeaveIdle(baseNice)) {
            // Linux would keep the thread in the idle class, where a busy machine can hold back
            // its stop for as long as the load lasts: the lowest nice value instead.
            return done(setpriority(PRIO_PROCESS, id_t(tid), kLowestNice) == 0);
        }
        // Leaving the idle class again needs the right to the nice value the thread has then.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(tid));
        if (nice < baseNice && !ThreadScheduling::MayLeaveIdle(nice) &&
            setpriority(PRIO_PROCESS, id_t(tid), baseNice) != 0)
            return Kernel::Refused;
        sched_param param{};
        return done(sched_setscheduler(tid, SCHED_IDLE | (policy & SCHED_RESET_ON_FORK), &param) ==
                    0);
    }
    raiseNice = std::clamp(baseNice + level.niceOffset, -20, kLowestNice);
    if (SetNice(tid, policy, raiseNice))
        return Kernel::Applied;
    return errno == EPERM || errno == EACCES ? Kernel::Raise : Kernel::Refused;
}

} // namespace

bool ThreadScheduling::Apply(pid_t tid, int levelValue, int baseNice, std::atomic<int>* held) {
    const PriorityLevel* level = PriorityLevel::Of(levelValue);
    if (!level)
        return false;
    int nice = 0;
    {
        AskedLevels& asked = TheAskedLevels();
        std::lock_guard lock(asked.mutex);
        asked.levels[tid] = {levelValue, baseNice, held};
        switch (ApplyByKernel(tid, *level, baseNice, nice)) {
        case Kernel::Applied:
            if (held)
                held->store(levelValue);
            return true;
        case Kernel::Refused:
            return false;
        case Kernel::Raise:
            break;
        }
    }
    const RaiseService service = g_raiseService.load();
    if (!service || !service(tid, nice))
        return false;
    if (held)
        held->store(levelValue);
    return true;
}

void ThreadScheduling::ApplyLastAsked(long tid) {
    AskedLevels& levels = TheAskedLevels();
    std::lock_guard lock(levels.mutex);
    const auto asked = levels.levels.find(pid_t(tid));
    if (asked == levels.levels.end())
        return;
    const PriorityLevel& level = *PriorityLevel::Of(asked->second.level);
    int nice = 0;
    if (ApplyByKernel(asked->first, level, asked->second.baseNice, nice) != Kernel::Applied)
        return;
    if (asked->second.held)
        asked->second.held->store(asked->second.level);
    trace::Mark(kPrioritySet, level.name, tid);
}

void ThreadScheduling::Forget(pid_t tid) {
    AskedLevels& asked = TheAskedLevels();
    std::lock_guard lock(asked.mutex);
    asked.levels.erase(tid);
}
