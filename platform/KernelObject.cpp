/*
 * Keeps a flag under a mutex, with a condition variable to wake the threads blocked in Wait.
 */
#include "platform/KernelObject.h"

#include "platform/Kernel.h"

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

bool KernelObject::Wait(DWORD timeoutMs) {
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_signalled; };
    bool signalled = true;
    if (timeoutMs == INFINITE)
        m_changed.wait(lock, ready);
    else
        signalled = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Without manual reset, a successful wait uses up the signal under the same lock: of two
    // waiters woken by one Signal, one returns and the other waits on.
    if (signalled && !m_manualReset)
        m_signalled = false;
    return signalled;
}
