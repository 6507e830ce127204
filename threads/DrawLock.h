// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The drawing lock, and the one way to take it: a DrawLockGuard for each drawing step. The guard
// also keeps the trace of the step's lock: how long the step waited for it and held it.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/ThreadSafety.h"

#include <cstdint>

class CGDIThread;

// The drawing lock: held by every drawing step from its first pixel to its flush. Initialised at
// start-up, never deleted.
extern CRITICAL_SECTION g_drawLock;

// Holds g_drawLock for one drawing step, from its construction to its destruction. Everything
// that watches the lock (the trace) sits here, so that the steps take the lock the same way and
// say nothing else about it; what the trace shows of a hold besides its times, the thread says
// (CGDIThread::TraceHold).
class SCOPED_CAPABILITY DrawLockGuard {
public:
    // Drawing thread, not holding g_drawLock: waits for it for a step of thread.
    explicit DrawLockGuard(const CGDIThread& thread) ACQUIRE(g_drawLock);
    // Drawing thread: lets go of g_drawLock.
    ~DrawLockGuard() RELEASE();
    DrawLockGuard(const DrawLockGuard&) = delete;
    DrawLockGuard& operator=(const DrawLockGuard&) = delete;

private:
    const CGDIThread& m_thread;
    std::int64_t m_asked = 0;  // when the lock was asked for, with tracing on
    std::int64_t m_locked = 0; // when the lock was had, with tracing on
};
