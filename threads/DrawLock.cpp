#include "threads/DrawLock.h"

#include "threads/CGDIThread.h"

CRITICAL_SECTION g_drawLock;

DrawLockGuard::DrawLockGuard(const CGDIThread& thread, int delayMs)
    : m_thread(thread), m_delayMs(delayMs), m_observer(CGDIThread::Observer()) {
    EnterCriticalSection(&g_drawLock);
    if (m_observer)
        m_locked = StepObserver::Clock::now();
}

DrawLockGuard::~DrawLockGuard() {
    const auto released =
        m_observer ? StepObserver::Clock::now() : StepObserver::Clock::time_point{};
    LeaveCriticalSection(&g_drawLock);
    if (m_observer)
        m_observer->OnStep(m_thread, m_delayMs, m_locked, released);
}
