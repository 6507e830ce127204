// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "threads/CAnimThread.h"

#include "platform/base/CString.h"
#include "platform/kernel/CRuntime.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CWinApp.h"
#include "res/Resource.h"
#include "threads/DrawLock.h"
#include "threads/PlayField.h"

#include <cstdlib>
#include <vector>

// Places a globe and plays its frames. The constructor settles m_x and m_y once, against the
// threads already listed; the base's loop then calls Step until the kill event is set. Each step
// sleeps, warms up the coming frame without the lock, copies it to the field under the lock and
// moves m_nFrame on.
const CRuntimeClass CAnimThread::runtimeClass{"CAnimThread", nullptr, &CGDIThread::runtimeClass};

namespace {
extern const trace::Site kDrawFrame; // at the end of the file
} // namespace

CAnimThread::CAnimThread(PlayField* field, HDC hdc, int, int) : CGDIThread(field, hdc) {
    int x = 0;
    int y = 0;
    for (int tries = 0;;) {
        // Scales the random number to the field less the margin: 16384 in a field 640 wide gives x
        // = 300.
        x = int(crt::rand() * (m_cxClient - double(kMargin)) * (1.0 / 32767));
        y = int(crt::rand() * (m_cyClient - double(kMargin)) * (1.0 / 32767));
        // Only failed tries count; the 50th place is taken even if too close, so a crowded field
        // cannot loop forever.
        if (IsFarFromOthers(x, y) || ++tries >= kPlacementTries)
            break;
    }
    m_x.store(x, std::memory_order_relaxed);
    m_y.store(y, std::memory_order_relaxed);
}

BOOL CAnimThread::IsFarFromOthers(int x, int y) const {
    const CTypedPtrList<CObList, CGDIThread*>& threads = m_pField->LiveThreads();
    POSITION pos = threads.GetHeadPosition();
    for (int n = threads.GetCount(); n > 0 && pos; --n) {
        const CGDIThread* other = threads.GetNext(pos);
        const int dx = x - other->m_x.load(std::memory_order_relaxed);
        const int dy = y - other->m_y.load(std::memory_order_relaxed);
        // Compares squares, so no root is needed: 40 by 40 apart gives 3200 and passes, 50 by 20
        // gives 2900 and fails.
        if (dx * dx + dy * dy < kMinDistanceSquared)
            return FALSE;
    }
    return TRUE;
}

BOOL CAnimThread::InitInstance() {
    // Must come before the base call, which runs the whole drawing loop and returns only once the
    // thread is stopped.
    m_nFrame = 0;
    return CGDIThread::InitInstance();
}

void CAnimThread::WarmUp() {
    const int x = m_x.load(std::memory_order_relaxed);
    const int y = m_y.load(std::memory_order_relaxed);
    m_dc.Prefetch(x, y, kSize, kSize);
    if (!m_warmUpDC.GetSafeHdc() && !m_warmUpDC.CreatePrivateSurface(kSize, 1))
        return;
    // What fails here fails again under the lock, where the step reports it.
    CDC memory;
    memory.CreateCompatibleDC(&m_dc);
    if (CBitmap* old = memory.SelectObject(&m_bitmaps[m_nFrame])) {
        memory.Prefetch(0, 0, kSize, kSize);
        m_warmUpDC.BitBlt(0, 0, kSize, 1, &memory, 0, 0, SRCCOPY);
        // A bitmap can be selected into only one DC at a time, so without this Step could not
        // select the same frame.
        memory.SelectObject(old);
    }
    m_warmUpDC.Flush();
    memory.DeleteDC();
}

void CAnimThread::Step() {
    // A stop cuts the sleep short, but the step still draws its frame before the loop sees the
    // event.
    SleepUnlessStopped(kFrameMs);
    const int x = m_x.load(std::memory_order_relaxed);
    const int y = m_y.load(std::memory_order_relaxed);
    std::vector<CString> errors;
    {
        DrawLockGuard lock(*this);
        CDC memory;
        if (!memory.CreateCompatibleDC(&m_dc))
            errors.emplace_back("CreateCompatibleDC() Error");
        CBitmap* old = memory.SelectObject(&m_bitmaps[m_nFrame]);
        if (!old) {
            CString text;
            text.Format("SelectObject() Error:%d", m_nFrame);
            errors.push_back(text);
        }
        m_dc.BitBlt(x, y, kSize, kSize, &memory, 0, 0, SRCCOPY);
        if (old)
            memory.SelectObject(old);
        // GDI may batch drawing calls; the flush completes the copy while the lock is still held.
        GdiFlush();
        memory.DeleteDC();
    }
    // Moves on only after the guard is gone, as TraceHold reads m_nFrame for the frame just drawn.
    // Frame 17 wraps to 0.
    m_nFrame = (m_nFrame + 1) % kGlobeFrames;

    // Shown with the lock free, so that no other drawing thread waits on an open box.
    for (const CString& text : errors)
        AfxMessageBox(text, MB_OK);
}

void CAnimThread::TraceHold(std::int64_t locked, std::int64_t held) const {
    trace::Record(kDrawFrame, locked, held, m_nFrame);
}

namespace {
// The span the lock is held, with the frame drawn.
constexpr trace::Site kDrawFrame = trace::Span("draw", "frame").As(trace::Role::LockHold);
} // namespace
