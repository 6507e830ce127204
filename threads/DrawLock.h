#pragma once
// The drawing lock, and the one way to take it: a DrawLockGuard for each drawing step.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/ThreadSafety.h"

#include <chrono>

class CGDIThread;
class StepObserver;

// The drawing lock: held by every drawing step from its first pixel to its flush. Initialised at
// start-up, never deleted.
extern CRITICAL_SECTION g_drawLock;

// Holds g_drawLock for one drawing step, from its construction to its destruction. Everything
// that watches the lock (the step observer) sits here, so that the steps take the lock the same
// way and say nothing else about it.
class SCOPED_CAPABILITY DrawLockGuard {
public:
    // Drawing thread, not holding g_drawLock: waits for it. delayMs is the step's nominal sleep,
    // as the observer hears it.
    DrawLockGuard(const CGDIThread& thread, int delayMs) ACQUIRE(g_drawLock);
    // Drawing thread: lets go of g_drawLock, then tells the observer about the step.
    ~DrawLockGuard() RELEASE();
    DrawLockGuard(const DrawLockGuard&) = delete;
    DrawLockGuard& operator=(const DrawLockGuard&) = delete;

private:
    const CGDIThread& m_thread;
    const int m_delayMs;
    StepObserver* const m_observer;
    std::chrono::steady_clock::time_point m_locked;
};
