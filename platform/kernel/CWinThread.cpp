// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/CWinThread.h"

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/PrioritySites.h"
#include "platform/kernel/ThreadName.h"
#include "platform/kernel/ThreadScheduling.h"
#include "platform/trace/Trace.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>

// Runs one system thread for each CWinThread object. CreateThread starts it and waits until it has
// published its id; the thread then stops at a gate until ResumeThread opens it, runs
// InitInstance, Run and ExitInstance, and may delete the object. What both sides share lives in a
// Control, which outlasts the object while the thread still needs it. Priority and name changes
// hold m_tidMutex, so they reach a live thread or fail.
const CRuntimeClass CWinThread::runtimeClass{"CWinThread", nullptr, &CObject::runtimeClass};

// The system thread's side of a CWinThread: the suspension gate, the thread id and the handle.
// Reference-counted: one reference for m_hThread, one for the running thread.
class CWinThread::Control : public KernelObject {
public:
    Control() : KernelObject(true) {}

    void Release() override {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Where the thread itself drops the last reference, it cannot join itself and detaches.
    // Otherwise the thread has already dropped its own, and the join waits only for its last
    // instructions. No thread is joinable if the system refused to start one.
    ~Control() override {
        if (!m_thread.joinable())
            return;
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    std::atomic<int> m_refs{2};
    std::thread m_thread;
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_started = false; // guarded by m_gateMutex: the thread has published its id
    bool m_resumed = false; // guarded by m_gateMutex
    std::mutex m_tidMutex;  // held while the id is used, so that it stays this thread's
    std::atomic<long> m_tid{0};
    std::atomic<int> m_priority{THREAD_PRIORITY_NORMAL};
    // The name of the last level refused before the thread was resumed, for its trace.
    std::atomic<const char*> m_refusedBeforeStart{nullptr};
    int m_baseNice = 0;
};

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    // Gives up the handle's reference only: when Delete runs this on the thread itself, the
    // thread's own reference keeps the Control alive for the steps after it.
    if (m_hThread)
        CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT, void*) {
    if (m_control)
        return FALSE;
    auto* control = new Control;
    errno = 0;
    // Read before the thread starts: on Linux the nice value belongs to the calling thread, and a
    // new thread inherits it.
    control->m_baseNice = getpriority(PRIO_PROCESS, 0);
    try {
        control->m_thread = std::thread([this, control] {
            {
                std::unique_lock lock(control->m_gateMutex);
                control->m_tid.store(trace::CurrentThreadId(), std::memory_order_relaxed);
                control->m_started = true;
                control->m_gate.notify_all();
                // Passed through even without CREATE_SUSPENDED, so m_control and m_hThread are set
                // before InitInstance can use them or Delete can destroy the object.
                control->m_gate.wait(lock, [control] { return control->m_resumed; });
            }
            if (trace::On()) {
                trace::AttachThread();
                if (const char* refused = control->m_refusedBeforeStart.exchange(nullptr))
                    trace::Mark(kPriorityRefused, refused,
                                PriorityLevel::Of(control->m_priority.load())->name);
            }
            if (InitInstance())
                Run();
            ExitInstance();
            Delete(); // may delete this object: touch only control from here on
            {
                // The system may hand this id to a new thread once this one is gone.
                std::lock_guard tid(control->m_tidMutex);
                ThreadScheduling::Forget(pid_t(control->m_tid.load(std::memory_order_relaxed)));
                // From here on SetThreadPriority and SetThreadName find 0 and return FALSE.
                control->m_tid.store(0, std::memory_order_relaxed);
            }
            // Signalled before Release, which may free control.
            control->Signal();
            control->Release();
        });
    } catch (const std::system_error&) {
        delete control;
        return FALSE;
    }
    m_control = control;
    m_hThread = control;
    std::unique_lock lock(control->m_gateMutex);
    // Once this returns the id is known, so a thread still suspended can already be given a
    // priority and a name.
    control->m_gate.wait(lock, [control] { return control->m_started; });
    lock.unlock();
    // Once resumed, the thread may end and delete this object, so no member is touched afterwards.
    if (!(createFlags & CREATE_SUSPENDED))
        ResumeThread();
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    if (!m_control)
        return 0xFFFFFFFF;
    std::lock_guard lock(m_control->m_gateMutex);
    // No suspend count is kept: the first call returns 1 and opens the gate, a second returns 0.
    const DWORD previous = m_control->m_resumed ? 0 : 1;
    m_control->m_resumed = true;
    m_control->m_gate.notify_all();
    return previous;
}

long CWinThread::ThreadId() const {
    return m_control ? m_control->m_tid.load(std::memory_order_relaxed) : 0;
}

BOOL CWinThread::SetThreadPriority(int priority) {
    const PriorityLevel* level = PriorityLevel::Of(priority);
    if (!m_control || !level)
        return FALSE;
    std::lock_guard tidLock(m_control->m_tidMutex);
    const auto tid = pid_t(m_control->m_tid.load(std::memory_order_relaxed));
    if (tid == 0)
        return FALSE;
    if (!ThreadScheduling::Apply(tid, priority, m_control->m_baseNice, &m_control->m_priority)) {
        // ResumeThread needs this mutex too, so a name stored here is in place before the thread
        // passes the gate and looks for it.
        std::lock_guard gate(m_control->m_gateMutex);
        if (!m_control->m_resumed)
            m_control->m_refusedBeforeStart.store(level->name);
        return FALSE;
    }
    // A level accepted later cancels an earlier refusal, which then stays out of the trace.
    m_control->m_refusedBeforeStart.store(nullptr);
    trace::Mark(kPrioritySet, level->name, long(tid));
    return TRUE;
}

BOOL CWinThread::SetThreadName(const std::string& name, int sortIndex) {
    if (!m_control)
        return FALSE;
    std::lock_guard tidLock(m_control->m_tidMutex);
    const long tid = m_control->m_tid.load(std::memory_order_relaxed);
    if (tid == 0)
        return FALSE;
    ThreadName::Set(m_control->m_thread.native_handle(), tid, name, sortIndex);
    return TRUE;
}

int CWinThread::GetThreadPriority() const {
    return m_control ? m_control->m_priority.load() : THREAD_PRIORITY_NORMAL;
}

void CWinThread::Delete() {
    if (m_bAutoDelete)
        delete this;
}

namespace {

// The thread object behind AfxBeginThread: runs the function and deletes itself.
class WorkerThread : public CWinThread {
public:
    WorkerThread(AFX_THREADPROC proc, void* param) : m_proc(proc) { m_pThreadParams = param; }
    BOOL InitInstance() override {
        m_proc(m_pThreadParams);
        // FALSE skips Run: the function was the thread's whole work, and its result is dropped.
        return FALSE;
    }

private:
    AFX_THREADPROC m_proc;
};

} // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority, UINT stackSize,
                           DWORD createFlags, void* security) {
    auto* thread = new WorkerThread(proc, param);
    // Suspended whatever the caller asked, so that the priority is set before proc runs; a refused
    // priority does not stop the thread.
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    if (priority != THREAD_PRIORITY_NORMAL)
        thread->SetThreadPriority(priority);
    // With auto-delete on, a short proc may have ended and freed the object before the caller gets
    // the pointer; a caller that needs it first passes CREATE_SUSPENDED and resumes the thread
    // itself.
    if (!(createFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}
