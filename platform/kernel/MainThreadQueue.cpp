// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/MainThreadQueue.h"

#include "platform/kernel/KernelObject.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Task {
    std::function<void()> run;
    MainThreadWork when = MainThreadWork::FromEventLoop;
};

std::mutex g_mutex;
std::deque<Task> g_tasks;                 // guarded by g_mutex
std::atomic<int> g_doorbell{-1};          // the eventfd, once open
std::atomic<bool> g_hasMainThread{false}; // set once, with g_mainThread before it
std::thread::id g_mainThread;             // written once before g_hasMainThread

// Tasks waiting for the queue to open, guarded by g_mutex. Made on first use: they may be queued
// by objects constructed before main.
std::deque<Task>& BeforeOpen() {
    static std::deque<Task> tasks;
    return tasks;
}

// The first queued task that may run now, taken out of the queue; false when there is none.
bool TakeTask(bool inWait, Task& task) {
    std::lock_guard lock(g_mutex);
    for (auto it = g_tasks.begin(); it != g_tasks.end(); ++it) {
        if (inWait && it->when != MainThreadWork::EvenInWaits)
            continue;
        task = std::move(*it);
        g_tasks.erase(it);
        return true;
    }
    return false;
}

} // namespace

int OpenMainThreadQueue() {
    if (const int open = g_doorbell.load(); open >= 0)
        return open;
    g_mainThread = std::this_thread::get_id();
    g_hasMainThread.store(true, std::memory_order_release);
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    bool waiting = false;
    {
        std::lock_guard lock(g_mutex);
        if (fd >= 0) {
            std::deque<Task>& before = BeforeOpen();
            waiting = !before.empty();
            for (Task& task : before)
                g_tasks.push_back(std::move(task));
            before.clear();
        }
        g_doorbell.store(fd, std::memory_order_release);
    }
    if (waiting) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(fd, &one, sizeof one);
    }
    return fd;
}

void RunOnceTheEventLoopTurns(std::function<void()> task) {
    {
        std::lock_guard lock(g_mutex);
        if (g_doorbell.load(std::memory_order_acquire) < 0) {
            BeforeOpen().push_back({std::move(task), MainThreadWork::FromEventLoop});
            return;
        }
    }
    RunOnMainThread(std::move(task));
}

bool IsMainThread() {
    return !g_hasMainThread.load(std::memory_order_acquire) ||
           std::this_thread::get_id() == g_mainThread;
}

bool RunOnMainThread(std::function<void()> task, MainThreadWork when) {
    const int fd = g_doorbell.load(std::memory_order_acquire);
    if (fd < 0)
        return false;
    {
        std::lock_guard lock(g_mutex);
        g_tasks.push_back({std::move(task), when});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(fd, &one, sizeof one);
    if (when == MainThreadWork::EvenInWaits)
        NotifyMainThreadWaiters();
    return true;
}

void RunMainThreadWork() {
    std::uint64_t rings = 0;
    [[maybe_unused]] const auto n = read(g_doorbell.load(), &rings, sizeof rings);
    for (Task task; TakeTask(false, task);)
        task.run();
}

bool HasMainThreadWorkForWaits() {
    std::lock_guard lock(g_mutex);
    for (const Task& task : g_tasks)
        if (task.when == MainThreadWork::EvenInWaits)
            return true;
    return false;
}

void RunMainThreadWorkForWaits() {
    for (Task task; TakeTask(true, task);)
        task.run();
}
