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
    return CGDIThread::InitInstance();
}

void CAnimThread::Step() {
    SleepUnlessStopped(kFrameMs);
    // The step's place on the surface and its picture, fetched into the caches before the lock
    // is taken: after the sleep they are cold, and waiting for memory would lengthen the locked
    // section.
    m_dc.Prefetch(m_x.load(std::memory_order_relaxed), m_y.load(std::memory_order_relaxed), kSize,
                  kSize);
    m_bitmaps[m_nFrame].Prefetch();
    std::vector<CString> errors;
    {
        DrawLockGuard lock(DrawLockGuard::Shows::Frame);
        lock.SetValue(m_nFrame);
        CDC memory;
        if (!memory.CreateCompatibleDC(&m_dc))
            errors.emplace_back("CreateCompatibleDC() Error");
        CBitmap* old = memory.SelectObject(&m_bitmaps[m_nFrame]);
        if (!old) {
            CString text;
            text.Format("SelectObject() Error:%d", m_nFrame);
            errors.push_back(text);
        }
        const int x = m_x.load(std::memory_order_relaxed);
        const int y = m_y.load(std::memory_order_relaxed);
        m_dc.BitBlt(x, y, kSize, kSize, &memory, 0, 0, SRCCOPY);
        if (old)
            memory.SelectObject(old);
        m_nFrame = (m_nFrame + 1) % kGlobeFrames;
        GdiFlush();
        memory.DeleteDC();
    }

    // Shown with the lock free, so that no other drawing thread waits on an open box.
    for (const CString& text : errors)
        AfxMessageBox(text, MB_OK);
}
