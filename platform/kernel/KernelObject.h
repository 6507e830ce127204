// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A waitable kernel object: the thing a HANDLE points to. Events and threads are kernel objects;
// a handle is signalled or not, and WaitForSingleObject blocks until it is. A wait on the main
// thread runs, meanwhile, the queued tasks that workers wait for.

#include "platform/base/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Any thread, holding no kernel object's lock: wakes a main thread blocked in a wait so that it
// runs the main-thread queue's tasks that may run there (see MainThreadQueue.h).
void NotifyMainThreadWaiters();

class KernelObject {
public:
    explicit KernelObject(bool manualReset, bool signalled = false)
        : m_manualReset(manualReset), m_state(signalled ? 1 : 0) {}
    virtual ~KernelObject() = default;
    // Gives up one handle to the object (CloseHandle); the object goes with its last handle.
    virtual void Release() { delete this; }
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // Any thread; takes only this object's own lock.
    void Signal();
    void Reset();
    // Waits up to timeoutMs (INFINITE for no limit); true if the object was signalled.
    // Any thread; takes only this object's own lock.
    bool Wait(DWORD timeoutMs);

private:
    friend void NotifyMainThreadWaiters();
    bool WaitServingMainThread(DWORD timeoutMs);
    // A worker's wait on a manual-reset object: a sleep in the kernel on m_state itself, with no
    // lock and no condition variable, so that a thread's paced sleep costs no more than a plain
    // one. Any thread but the main thread, no lock.
    bool WaitOnState(DWORD timeoutMs);
    // Under m_mutex: m_state and, for the threads in WaitOnState, the wake.
    void SetState(bool signalled);
    bool Signalled() const { return m_state.load(std::memory_order_relaxed) != 0; }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    // 1 while signalled, else 0: written under m_mutex, read with it or, by WaitOnState, without
    // it; the word a thread in WaitOnState sleeps on.
    std::atomic<std::uint32_t> m_state;
    std::atomic<int> m_stateSleepers{0}; // threads in WaitOnState
};
