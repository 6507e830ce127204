// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "threads/CAnimThread.h"

#include "platform/kernel/CRuntime.h"
#include "platform/windows/CWinApp.h"
#include "res/Resource.h"
#include "threads/DrawLock.h"
#include "threads/PlayField.h"

#include <cstdlib>
#include <vector>

const CRuntimeClass CAnimThread::runtimeClass{"CAnimThread", nullptr, &CGDIThread::runtimeClass};

CAnimThread::CAnimThread(PlayField* field, HDC hdc, int, int) : CGDIThread(field, hdc) {
    int x = 0;
    int y = 0;
    for (int tries = 0;;) {
        x = int(crt::rand() * (m_cxClient - double(kMargin)) * (1.0 / 32767));
        y = int(crt::rand() * (m_cyClient - double(kMargin)) * (1.0 / 32767));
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
        if (dx * dx + dy * dy < kMinDistanceSquared)
            return FALSE;
    }
    return TRUE;
}

BOOL CAnimThread::InitInstance() {
    m_nFrame = 0;
    m_warmUpDC.CreatePrivateSurface(kSize, 1);
    return CGDIThread::InitInstance();
}

void CAnimThread::CopyFrame(CDC& memory, CDC& target, int x, int y, int rows,
                            std::vector<CString>& errors) {
    if (!memory.CreateCompatibleDC(&m_dc))
        errors.emplace_back("CreateCompatibleDC() Error");
    CBitmap* old = memory.SelectObject(&m_bitmaps[m_nFrame]);
    if (!old) {
        CString text;
        text.Format("SelectObject() Error:%d", m_nFrame);
        errors.push_back(text);
    }
    if (rows < kSize)
        memory.Prefetch(0, 0, kSize, kSize);
    target.BitBlt(x, y, kSize, rows, &memory, 0, 0, SRCCOPY);
    if (old)
        memory.SelectObject(old);
}

void CAnimThread::WarmUp(int x, int y) {
    // After the sleep this core's caches hold neither the drawing code, nor the frame, nor the
    // step's place on the field. The place and the frame are fetched, and the frame's first row
    // copied onto the thread's own surface and flushed there, with no lock held, so that the
    // copy under the lock finds the code and the pixels at hand: it then holds the lock for
    // little more than the copy itself. One row runs the whole of the copy's code; the other
    // 49 would only copy again what the fetch brings in.
    m_dc.Prefetch(x, y, kSize, kSize);
    if (!m_warmUpDC.GetSafeHdc())
        return;
    std::vector<CString> errors; // the copy under the lock fails the same way and reports it
    CDC memory;
    CopyFrame(memory, m_warmUpDC, 0, 0, 1, errors);
    m_warmUpDC.Flush();
    memory.DeleteDC();
}

void CAnimThread::Step() {
    SleepUnlessStopped(kFrameMs);
    const int x = m_x.load(std::memory_order_relaxed);
    const int y = m_y.load(std::memory_order_relaxed);
    WarmUp(x, y);
    std::vector<CString> errors;
    {
        DrawLockGuard lock(DrawLockGuard::Shows::Frame, m_nFrame);
        CDC memory;
        CopyFrame(memory, m_dc, x, y, kSize, errors);
        GdiFlush();
        memory.DeleteDC();
    }
    m_nFrame = (m_nFrame + 1) % kGlobeFrames;

    // Shown with the lock free, so that no other drawing thread waits on an open box.
    for (const CString& text : errors)
        AfxMessageBox(text, MB_OK);
}
