// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "threads/DrawLock.h"

#include "platform/trace/Trace.h"

CRITICAL_SECTION g_drawLock;

namespace {
extern const trace::Site kWait, kDrawPoints, kDrawFrame, kPoints; // at the end of the file
} // namespace

DrawLockGuard::DrawLockGuard(Shows shows, const LONG& value) : m_shows(shows), m_value(value) {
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
        const bool points = m_shows == Shows::Points;
        trace::Record(points ? kDrawPoints : kDrawFrame, m_locked, released - m_locked, m_value);
        if (points)
            trace::Mark(kPoints, m_value);
    }
}

namespace {

using trace::Role;

constexpr trace::Site kWait = trace::Span("wait for lock").As(Role::LockWait);
// The span the lock is held: the step's update and drawing up to its flush.
constexpr trace::Site kDrawPoints = trace::Span("draw", "points").As(Role::LockHold);
constexpr trace::Site kDrawFrame = trace::Span("draw", "frame").As(Role::LockHold);
// The runner's points after its step.
constexpr trace::Site kPoints = trace::Counter("points", "points");

} // namespace
