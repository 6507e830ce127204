/*
 * Counts each beep request at once on the calling thread and passes the sound itself to the main
 * thread's queue.
 */
#include "platform/Beep.h"

#include "platform/MainThreadQueue.h"

#include "platform/MainThreadQueue.h"

#include <QApplication>

#include <atomic>

namespace {
std::atomic<std::uint64_t> g_beeps{0};
}

BOOL MessageBeep(UINT) {
    // Relaxed is enough, as the counter orders no other data.
    g_beeps.fetch_add(1, std::memory_order_relaxed);
    // The display connection belongs to the main thread.
    RunOnMainThread([] { QApplication::beep(); });
    return TRUE;
}

std::uint64_t MessageBeepCount() {
    return g_beeps.load(std::memory_order_relaxed);
}
