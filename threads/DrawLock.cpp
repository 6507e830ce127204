// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "threads/DrawLock.h"

#include "platform/trace/Trace.h"
#include "threads/CGDIThread.h"

CRITICAL_SECTION g_drawLock;

namespace {
constexpr trace::Site kWait = trace::Span("wait for lock").As(trace::Role::LockWait);
} // namespace

DrawLockGuard::DrawLockGuard(const CGDIThread& thread) : m_thread(thread) {
    m_asked = trace::SpanStart();
    EnterCriticalSection(&g_drawLock);
    if (trace::On())
        m_locked = trace::Now();
}

DrawLockGuard::~DrawLockGuard() {
    // The hold ends before the lock is let go, so that no two holds in the trace can overlap
    // while the lock works; it is recorded after, so that recording adds nothing to the hold.
    const std::int64_t released = trace::SpanStart();
    // Leaving the lock also runs what the step put off until it held no lock: its flush's
    // present request (AfterCriticalSections), which wakes the main thread.
    LeaveCriticalSection(&g_drawLock);
    if (trace::On()) {
        // The wait too is recorded only now: recording may have to grow the thread's buffer.
        trace::Record(kWait, m_asked, m_locked - m_asked);
        m_thread.TraceHold(m_locked, released - m_locked);
    }
}
