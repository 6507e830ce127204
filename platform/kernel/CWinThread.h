// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The framework's thread class: a thread object whose InitInstance runs on a new system thread.

#include "platform/base/CObject.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/PriorityLevel.h"

#include <string>

inline constexpr DWORD CREATE_SUSPENDED = 4;

class CWnd;

class CWinThread : public CObject {
public:
    CWinThread();
    ~CWinThread() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Main thread. Creates the system thread; with CREATE_SUSPENDED it runs none of this
    // object's code until ResumeThread. FALSE on failure.
    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, void* security = nullptr);
    // Main thread. The previous suspend count, or 0xFFFFFFFF on failure.
    DWORD ResumeThread();
    // Any thread. One of the seven THREAD_PRIORITY_ levels, acting on the system thread's own
    // scheduling: the six upper levels are nice values relative to the process's nice at
    // CreateThread (kPriorityLevels' offsets, clamped to -20..19), IDLE is the SCHED_IDLE class, or
    // nice 19 where the process could not take the thread out of that class again. A raise the
    // kernel refuses (a nice value below the process's needs CAP_SYS_NICE or RLIMIT_NICE) is asked
    // of the raise service the application plugged in (ThreadScheduling; the program's asks the
    // desktop's RealtimeKit, within its limit, and may block for up to half a second when that does
    // not answer). FALSE, with the thread's priority unchanged, for a value that is no level, a
    // thread that has ended, or a raise that neither grants.
    BOOL SetThreadPriority(int priority);
    int GetThreadPriority() const;
    // Any thread, after CreateThread: the thread's name in the system's tools (its first 15
    // bytes) and in the trace, where it sorts among the others by sortIndex. FALSE for a thread
    // that has ended.
    BOOL SetThreadName(const std::string& name, int sortIndex);

    // The thread's own hooks, called on the new thread.
    virtual BOOL InitInstance() { return FALSE; }
    virtual int Run() { return 0; }
    virtual int ExitInstance() { return 0; }
    // End-of-thread hook: runs on the ending thread before its handle reports the end.
    // Deletes the object when m_bAutoDelete is set.
    virtual void Delete();

    // The system thread's id, or 0 before CreateThread. Any thread.
    long ThreadId() const;

    HANDLE m_hThread = nullptr; // signalled once the system thread has ended
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr; // set before the thread runs, read-only afterwards
    void* m_pThreadParams = nullptr;

private:
    class Control;
    Control* m_control = nullptr; // shared with the system thread; owned through m_hThread
};

using AFX_THREADPROC = UINT (*)(void* param);

// Any thread. Starts a worker thread running proc(param) at once (unless CREATE_SUSPENDED).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);
