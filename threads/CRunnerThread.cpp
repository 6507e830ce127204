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

extern const trace::Site kCollision; // at the end of the file
} // namespace

CRunnerThread::CRunnerThread(PlayField* field, HDC hdc, int x, int y)
    : CGDIThread(field, hdc), m_lGame(field->CurrentGame()) {
    m_x.store(x, std::memory_order_relaxed);
    m_y.store(y, std::memory_order_relaxed);
}

BOOL CRunnerThread::InitInstance() {
    m_nDelay = kStartDelayMs;
    m_warmUpDC.CreatePrivateSurface(kDot, kDot);
    return CGDIThread::InitInstance();
}

void CRunnerThread::WarmUp(int x, int y) {
    // After the sleep this core's caches hold neither the drawing code nor the dot's place on
    // the field. The dot and every place it can move to are fetched, and the step's erase, read,
    // draw and flush first done on the thread's own surface, with no lock held, so that the
    // drawing under the lock finds them at hand.
    m_dc.Prefetch(x - 2, y - 2, kDot + 4, kDot + 4);
    m_warmUpDC.FillSolidRect(0, 0, kDot, kDot, kEraseColor);
    m_warmUpDC.GetPixel(0, 0);
    m_warmUpDC.FillSolidRect(0, 0, kDot, kDot, kDotColor);
    m_warmUpDC.Flush();
}

void CRunnerThread::Step() {
    SleepUnlessStopped(DWORD(m_nDelay));

    COLORREF landed = CLR_INVALID;
    LONG points = 0;
    int x = m_x.load(std::memory_order_relaxed);
    int y = m_y.load(std::memory_order_relaxed);
    WarmUp(x, y);
    // Fixed before any drawing thread exists. Read before the lock, the misses of the step's
    // first call on the field after its sleep fall outside the lock.
    const COLORREF background = m_pField->BackgroundColor();
    {
        DrawLockGuard lock(DrawLockGuard::Shows::Points, points);
        const int dx = m_pField->DirectionX();
        const int dy = m_pField->DirectionY();
        points = m_pField->AddPoints(std::abs(dx) + std::abs(dy));
        if (m_nDelay > kFastestDelayMs && points % 5 == 0)
            --m_nDelay;

        x = m_x.load(std::memory_order_relaxed);
        y = m_y.load(std::memory_order_relaxed);
        m_dc.FillSolidRect(x, y, kDot, kDot, kEraseColor);
        x += 2 * dx;
        y += 2 * dy;
        m_x.store(x, std::memory_order_relaxed);
        m_y.store(y, std::memory_order_relaxed);
        landed = m_dc.GetPixel(x, y);
        m_dc.FillSolidRect(x, y, kDot, kDot, kDotColor);
        GdiFlush();
    }

    if (landed != background)
        NoticeCollision(x, y);
}

void CRunnerThread::NoticeCollision(int x, int y) {
    trace::Mark(kCollision, x, y);
    MessageBeep(0);
    m_pMainWnd->PostMessage(WM_COMMAND, ID_STARTSTOP, m_lGame);
    SleepUnlessStopped(kAfterCollisionMs);
}

namespace {
constexpr trace::Site kCollision = trace::Instant("collision", "x", "y");
} // namespace
