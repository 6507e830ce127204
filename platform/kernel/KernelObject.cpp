// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/KernelObject.h"

#include "platform/kernel/Kernel.h"
#include "platform/kernel/MainThreadQueue.h"

#include <chrono>

void KernelObject::Signal() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_changed.notify_all();
}

void KernelObject::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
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
        // A poll: no condition wait, which would cost a trip through the scheduler.
        std::lock_guard lock(m_mutex);
        const bool signalled = m_signalled;
        if (signalled && !m_manualReset)
            m_signalled = false;
        return signalled;
    }
    if (IsMainThread())
        return WaitServingMainThread(timeoutMs);
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_signalled; };
    bool signalled = true;
    if (timeoutMs == INFINITE)
        m_changed.wait(lock, ready);
    else
        signalled = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (signalled && !m_manualReset)
        m_signalled = false;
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
        const auto ready = [this] { return m_signalled || HasMainThreadWorkForWaits(); };
        if (timeoutMs == INFINITE)
            m_changed.wait(lock, ready);
        else if (!m_changed.wait_until(lock, deadline, ready))
            break;
        if (m_signalled) {
            signalled = true;
            if (!m_manualReset)
                m_signalled = false;
            break;
        }
        lock.unlock();
        RunMainThreadWorkForWaits();
    }
    std::lock_guard registry(g_mainWaitMutex);
    g_mainWaiting = nullptr;
    return signalled;
}
