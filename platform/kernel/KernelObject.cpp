// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/KernelObject.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/MainThreadQueue.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the kernel sleeps on the state word itself");

namespace {

// Sleeps while *word is 0, until woken or until deadline (CLOCK_MONOTONIC; null for no limit);
// false once the deadline has passed.
bool FutexWait(std::atomic<std::uint32_t>* word, const timespec* deadline) {
    const long result =
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE, 0u,
                deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    return result == 0 || errno != ETIMEDOUT;
}

void FutexWakeAll(std::atomic<std::uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX,
            nullptr, nullptr, 0u);
}

} // namespace

void KernelObject::SetState(bool signalled) {
    // Sequentially consistent, as the sleepers' count and a sleeper's look at the state: either
    // the sleeper sees the state or the signaller sees the sleeper and wakes it.
    m_state.store(signalled ? 1 : 0, std::memory_order_seq_cst);
    if (signalled && m_stateSleepers.load(std::memory_order_seq_cst) > 0)
        FutexWakeAll(&m_state);
}

void KernelObject::Signal() {
    {
        std::lock_guard lock(m_mutex);
        SetState(true);
    }
    m_changed.notify_all();
}

void KernelObject::Reset() {
    std::lock_guard lock(m_mutex);
    SetState(false);
}

namespace {

std::mutex g_mainWaitMutex;
KernelObject* g_mainWaiting = nullptr; // guarded by g_mainWaitMutex

} // namespace

void NotifyMainThreadWaiters() {
    std::lock_guard registry(g_mainWaitMutex);
    if (!g_mainWaiting)
        return;
    std::lock_guard lock(g_mainWaiting->m_mutex);
    g_mainWaiting->m_changed.notify_all();
}

bool KernelObject::Wait(DWORD timeoutMs) {
    if (timeoutMs == 0) {
        // A poll: no condition wait, which would cost a trip through the scheduler; for a
        // manual-reset object, which a poll does not change, no lock either.
        if (m_manualReset)
            return m_state.load(std::memory_order_acquire) != 0;
        std::lock_guard lock(m_mutex);
        const bool signalled = Signalled();
        if (signalled)
            SetState(false);
        return signalled;
    }
    if (IsMainThread())
        return WaitServingMainThread(timeoutMs);
    if (m_manualReset)
        return WaitOnState(timeoutMs);
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return Signalled(); };
    bool signalled = true;
    if (timeoutMs == INFINITE)
        m_changed.wait(lock, ready);
    else
        signalled = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (signalled)
        SetState(false);
    return signalled;
}

bool KernelObject::WaitOnState(DWORD timeoutMs) {
    if (m_state.load(std::memory_order_acquire) != 0)
        return true;
    timespec deadline{};
    const bool limited = timeoutMs != INFINITE;
    if (limited) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += time_t(timeoutMs / 1000);
        deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            ++deadline.tv_sec;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    m_stateSleepers.fetch_add(1, std::memory_order_seq_cst);
    bool signalled = false;
    // A wake with the state still 0 (a signal handler ran, or the object was reset again at
    // once) sleeps on to the same deadline.
    for (;;) {
        if (m_state.load(std::memory_order_seq_cst) != 0) {
            signalled = true;
            break;
        }
        if (!FutexWait(&m_state, limited ? &deadline : nullptr)) {
            signalled = m_state.load(std::memory_order_acquire) != 0;
            break;
        }
    }
    m_stateSleepers.fetch_sub(1, std::memory_order_relaxed);
    return signalled;
}

bool KernelObject::WaitServingMainThread(DWORD timeoutMs) {
    {
        std::lock_guard registry(g_mainWaitMutex);
        g_mainWaiting = this;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool signalled = false;
    for (;;) {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return Signalled() || HasMainThreadWorkForWaits(); };
        if (timeoutMs == INFINITE)
            m_changed.wait(lock, ready);
        else if (!m_changed.wait_until(lock, deadline, ready))
            break;
        if (Signalled()) {
            signalled = true;
            if (!m_manualReset)
                SetState(false);
            break;
        }
        lock.unlock();
        RunMainThreadWorkForWaits();
    }
    std::lock_guard registry(g_mainWaitMutex);
    g_mainWaiting = nullptr;
    return signalled;
}
