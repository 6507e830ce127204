#pragma once
// A waitable kernel object: the thing a HANDLE points to. Events and threads are kernel objects;
// a handle is signalled or not, and WaitForSingleObject blocks until it is.

#include "platform/WinTypes.h"

#include <condition_variable>
#include <mutex>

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
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_signalled; // guarded by m_mutex
};
