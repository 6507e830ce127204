// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A waitable kernel object: the thing a HANDLE points to. Events and threads are kernel objects;
// a handle is signalled or not, and WaitForSingleObject blocks until it is. A wait on the main
// thread runs, meanwhile, the queued tasks that workers wait for.

#include "platform/base/WinTypes.h"

#include <condition_variable>
#include <mutex>

// Any thread, holding no kernel object's lock: wakes a main thread blocked in a wait so that it
// runs the main-thread queue's tasks that may run there (see MainThreadQueue.h).
void NotifyMainThreadWaiters();

class KernelObject {
public:
    explicit KernelObject(bool manualReset, bool signalled = false)
        : m_manualReset(manualReset), m_signalled(signalled) {}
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
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_signalled; // guarded by m_mutex
};
