// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Threads that do nothing but compute, at normal priority, to compete with the program's own
// threads for the CPU. They take no lock and touch nothing but their own counter.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class BusyLoad {
public:
    // Where the busy threads sort in the trace: "load 1" at this index, the others after it.
    static constexpr int kFirstSortIndex = 1000;

    // Main thread: starts count busy threads, named "load 1" …. Where the system refuses one,
    // only as many as leave room for roomLeft threads more (Count says how many).
    BusyLoad(int count, int roomLeft);
    // Main thread: stops them and waits until they have ended.
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    int Count() const { return int(m_threads.size()); }

private:
    std::atomic<int> m_kept{0}; // the threads numbered below this keep running
    std::vector<std::thread> m_threads;
};
