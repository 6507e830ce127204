// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What Linux counts for each thread of this process, read from /proc/self/task/TID: its name
// as the system shows it, the CPU time it ran, the time it spent ready to run but waiting for a
// CPU, and the scheduling the kernel applied to it. It knows nothing of what the threads do:
// the caller picks the threads and makes the figures into rates.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ThreadSample {
    long threadId = 0;
    std::string name;       // as top -H and ps -L show it (comm)
    std::int64_t ranNs = 0; // on a CPU, in all
    // Ready to run but waiting for a CPU, in all (schedstat's second field); false where the
    // kernel does not count it (no /proc/.../schedstat).
    bool waitCounted = false;
    std::int64_t waitedNs = 0;
    int nice = 0;
    enum class Policy { Other, Batch, Idle, Fifo, RoundRobin, Deadline, Unknown };
    Policy policy = Policy::Unknown;
};

class ThreadSampler {
public:
    ThreadSampler() = default;
    ~ThreadSampler();
    ThreadSampler(const ThreadSampler&) = delete;
    ThreadSampler& operator=(const ThreadSampler&) = delete;

    // One thread at a time: every thread of this process as it is now, by thread id; a thread
    // that ends while it is read is left out. The files of each thread stay open from one call
    // to the next, so that a sampler that reads again and again walks no path for it.
    std::vector<ThreadSample> Sample();
    // Any thread: thread threadId of this process; false where it is gone.
    static bool Sample(long threadId, ThreadSample& sample);
    // Any thread: the id of the process's main thread (the process's own).
    static long MainThreadId();
    // Any thread: the CPUs this process may run on, and the CPUs the machine has online.
    static int ProcessCpus();
    static int MachineCpus();
    // "SCHED_IDLE", "nice 5": the scheduling the kernel applied, as a short text.
    static std::string Describe(const ThreadSample& sample);

private:
    struct Files {
        int stat = -1;
        int schedstat = -1;
    };
    std::map<long, Files> m_open; // by thread id
};
