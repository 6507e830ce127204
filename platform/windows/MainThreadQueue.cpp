/*
 * Tasks from any thread go into one locked deque, and a write to an eventfd wakes the main
 * thread's event loop, which runs them until the deque is empty. Until InstallMainThreadQueue has
 * stored the descriptor, RunOnMainThread refuses tasks.
 */
#include "platform/windows/MainThreadQueue.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_tasks; // guarded by g_mutex
std::atomic<int> g_doorbell{-1};           // the eventfd, once installed
QSocketNotifier* g_notifier = nullptr;     // main thread only

void RunQueued() {
    std::uint64_t rings = 0;
    // Zeroes the eventfd's counter before any task is taken: a ring during the loop then wakes the
    // event loop again, so no late task is stranded.
    [[maybe_unused]] const auto n = read(g_doorbell.load(), &rings, sizeof rings);
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(g_mutex);
            if (g_tasks.empty())
                return;
            task = std::move(g_tasks.front());
            g_tasks.pop_front();
        }
        // Runs with the lock released, so a task may itself call RunOnMainThread.
        task();
    }
}

} // namespace

void InstallMainThreadQueue() {
    if (g_notifier || !QCoreApplication::instance())
        return;
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return;
    g_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { RunQueued(); });
    g_doorbell.store(fd, std::memory_order_release);
}

bool RunOnMainThread(std::function<void()> task) {
    const int fd = g_doorbell.load(std::memory_order_acquire);
    if (fd < 0)
        return false;
    {
        std::lock_guard lock(g_mutex);
        g_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(fd, &one, sizeof one);
    return true;
}
