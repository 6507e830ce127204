// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What Linux counts for each thread of this process: its name as the system shows it, the CPU
// time it ran and the time it spent ready to run but waiting for a CPU (/proc/self/task/TID),
// and the scheduling the kernel applied to it (asked of the kernel by TID). It knows nothing of
// what the threads do: the caller picks the threads and makes the figures into rates.

#include <cstdint>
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

    // How many calls of Sample() a thread's name is kept before it is read again: a thread may
    // name itself after it was first seen, and a name seldom changes.
    static constexpr unsigned kNameEvery = 4;

    // One thread at a time: every thread of this process as it is now, by thread id; a thread
    // that ends while it is read is left out. The files of each thread stay open from one call
    // to the next, so that a sampler that reads again and again walks no path for it; samples
    // is filled anew, and keeps its room from one call to the next.
    void Sample(std::vector<ThreadSample>& samples);
    std::vector<ThreadSample> Sample();
    // One thread at a time: the same of the threads threadIds (ascending) alone, those that
    // have ended left out; the process's list of threads is not read.
    void Sample(const std::vector<long>& threadIds, std::vector<ThreadSample>& samples);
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
    // A thread's open files: schedstat where the kernel has it, else stat; and its name.
    struct Files {
        long threadId = 0;
        int schedstat = -1;
        int stat = -1; // where there is no schedstat
        int comm = -1;
        std::string name;
        unsigned sinceName = 0; // calls since the name was read
    };
    static void Close(Files& files);
    std::vector<Files> m_open;    // by thread id, ascending
    std::vector<Files> m_reading; // m_open's next value, kept for its room
    std::vector<long> m_listed;   // the thread ids of a call, kept for its room
};
