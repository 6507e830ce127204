// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "threads/CRunnerThread.h"

#include "platform/sound/Beep.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CWnd.h"
#include "res/Resource.h"
#include "threads/DrawLock.h"
#include "threads/PlayField.h"

#include <cstdlib>

const CRuntimeClass CRunnerThread::runtimeClass{"CRunnerThread", nullptr,
                                                &CGDIThread::runtimeClass};

namespace {
constexpr int kDot = 2;
constexpr DWORD kAfterCollisionMs = 50;

extern const trace::Site kDrawPoints, kPoints, kCollision; // at the end of the file
} // namespace

CRunnerThread::CRunnerThread(PlayField* field, HDC hdc, int x, int y)
    : CGDIThread(field, hdc), m_lGame(field->CurrentGame()) {
    m_x.store(x, std::memory_order_relaxed);
    m_y.store(y, std::memory_order_relaxed);
}

BOOL CRunnerThread::InitInstance() {
    m_nDelay = kStartDelayMs;
    return CGDIThread::InitInstance();
}

void CRunnerThread::WarmUp() {
    const int x = m_x.load(std::memory_order_relaxed);
    const int y = m_y.load(std::memory_order_relaxed);
    m_dc.Prefetch(x - 2, y - 2, kDot + 4, kDot + 4);
    if (!m_warmUpDC.GetSafeHdc())
        m_warmUpDC.CreatePrivateSurface(kDot, kDot);
    m_warmUpDC.FillSolidRect(0, 0, kDot, kDot, kEraseColor);
    m_warmUpDC.GetPixel(0, 0);
    m_warmUpDC.FillSolidRect(0, 0, kDot, kDot, kDotColor);
    m_warmUpDC.Flush();
    // The step's first call on the field, under the lock, would fetch the field's object and
    // functions: one call now brings them in.
    m_pField->BackgroundColor();
}

void CRunnerThread::Step() {
    SleepUnlessStopped(DWORD(m_nDelay));

    // Only this thread writes its place; the main thread reads it (a new globe keeps apart).
    int x = m_x.load(std::memory_order_relaxed);
    int y = m_y.load(std::memory_order_relaxed);
    COLORREF landed = CLR_INVALID;
    {
        DrawLockGuard lock(*this);
        const int dx = m_pField->DirectionX();
        const int dy = m_pField->DirectionY();
        m_lPoints = m_pField->AddPoints(std::abs(dx) + std::abs(dy));
        if (m_nDelay > kFastestDelayMs && m_lPoints % 5 == 0)
            --m_nDelay;

        m_dc.FillSolidRect(x, y, kDot, kDot, kEraseColor);
        x += 2 * dx;
        y += 2 * dy;
        m_x.store(x, std::memory_order_relaxed);
        m_y.store(y, std::memory_order_relaxed);
        landed = m_dc.GetPixel(x, y);
        m_dc.FillSolidRect(x, y, kDot, kDot, kDotColor);
        GdiFlush();
    }

    if (landed != m_pField->BackgroundColor())
        NoticeCollision(x, y);
}

void CRunnerThread::TraceHold(std::int64_t locked, std::int64_t held) const {
    trace::Record(kDrawPoints, locked, held, m_lPoints);
    trace::Mark(kPoints, m_lPoints);
}

void CRunnerThread::NoticeCollision(int x, int y) {
    trace::Mark(kCollision, x, y);
    MessageBeep(0);
    m_pMainWnd->PostMessage(WM_COMMAND, ID_STARTSTOP, m_lGame);
    SleepUnlessSignalled(m_hKillEvent, kAfterCollisionMs);
}

namespace {
// The span the lock is held, with the points after the step, and the points once it is let go.
constexpr trace::Site kDrawPoints = trace::Span("draw", "points").As(trace::Role::LockHold);
constexpr trace::Site kPoints = trace::Counter("points", "points");
constexpr trace::Site kCollision = trace::Instant("collision", "x", "y");
} // namespace
