// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "threads/CGDIThread.h"

#include "platform/base/CResourceModule.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CWinApp.h"
#include "platform/windows/CWnd.h"
#include "res/Resource.h"
#include "threads/PlayField.h"

const CRuntimeClass CGDIThread::runtimeClass{"CGDIThread", nullptr, &CWinThread::runtimeClass};

CGDIThread::CGDIThread(PlayField* field, HDC hdc) : m_pField(field) {
    m_bAutoDelete = FALSE;
    m_pMainWnd = field->FieldWindow();
    m_pMainWnd->GetClientRect(&m_rcClient);
    m_cxClient = m_rcClient.right;
    m_cyClient = m_rcClient.bottom;
    m_hSharedDC = hdc;
    m_hKillEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_hDeadEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CGDIThread::~CGDIThread() {
    CloseHandle(m_hKillEvent);
    CloseHandle(m_hDeadEvent);
    for (int i = kBitmapSlots - 1; i >= 0; --i)
        m_bitmaps[i].DeleteObject();
}

BOOL CGDIThread::InitInstance() {
    for (int i = 0; i < kGlobeFrames; ++i) {
        const UINT id = IDB_GLOBE_FIRST + UINT(i);
        const CResourceModule* module = AfxFindResourceHandle(id, ResourceType::Bitmap);
        if (!m_bitmaps[i].Attach(LoadBitmap(module, id))) {
            CString text;
            text.Format("LoadBitmap() Error:%d", i);
            AfxMessageBox(text, MB_OK);
        }
    }
    m_dc.Attach(m_hSharedDC);
    while (WaitForSingleObject(m_hKillEvent, 0) == WAIT_TIMEOUT)
        Step();
    m_dc.Detach();
    m_warmUpDC.DeleteDC();
    return FALSE;
}

void CGDIThread::SleepUnlessStopped(DWORD milliseconds) {
    SleepUnlessSignalled(m_hKillEvent, milliseconds);
    WarmUp();
}

void CGDIThread::TraceHold(std::int64_t locked, std::int64_t held) const {
    static constexpr trace::Site kDraw = trace::Span("draw").As(trace::Role::LockHold);
    trace::Record(kDraw, locked, held);
}

void CGDIThread::Delete() {
    CWinThread::Delete();
    SetEvent(m_hDeadEvent);
}

void CGDIThread::StopThread() {
    SetEvent(m_hKillEvent);
    // A thread at a low priority gets on with its last step; one at a high priority is lowered.
    // Without the privilege to raise it that far, normal still takes an idle thread out of the
    // idle class, where a busy machine could keep it waiting for as long as the load lasts.
    if (!SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL))
        SetThreadPriority(THREAD_PRIORITY_NORMAL);
    WaitForSingleObject(m_hDeadEvent, INFINITE);
    WaitForSingleObject(m_hThread, INFINITE);
    delete this;
}
