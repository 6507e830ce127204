#include "threads/CRunnerThread.h"

#include "platform/Beep.h"
#include "res/Resource.h"
#include "view/CSkelvorView.h"

#include <cstdlib>

const CRuntimeClass CRunnerThread::runtimeClass{"CRunnerThread", nullptr,
                                                &CGDIThread::runtimeClass};

namespace {
constexpr int kDot = 2;
constexpr DWORD kAfterCollisionMs = 50;
} // namespace

CRunnerThread::CRunnerThread(CWnd* view, HDC hdc, int x, int y)
    : CGDIThread(view, hdc), m_lGame(static_cast<CSkelvorView*>(view)->m_lGame) {
    m_x.store(x, std::memory_order_relaxed);
    m_y.store(y, std::memory_order_relaxed);
}

BOOL CRunnerThread::InitInstance() {
    m_nDelay = kStartDelayMs;
    return CGDIThread::InitInstance();
}

void CRunnerThread::Step() {
    auto* view = static_cast<CSkelvorView*>(m_pMainWnd);
    Sleep(DWORD(m_nDelay));

    EnterCriticalSection(&g_drawLock);
    StepObserver* observer = Observer();
    const auto locked = observer ? StepObserver::Clock::now() : StepObserver::Clock::time_point{};
    const int delay = m_nDelay;

    const int dx = view->m_dx.load(std::memory_order_relaxed);
    const int dy = view->m_dy.load(std::memory_order_relaxed);
    const LONG points =
        view->m_lPoints.fetch_add(std::abs(dx) + std::abs(dy), std::memory_order_relaxed) +
        std::abs(dx) + std::abs(dy);
    if (m_nDelay > kFastestDelayMs && points % 5 == 0)
        --m_nDelay;

    int x = m_x.load(std::memory_order_relaxed);
    int y = m_y.load(std::memory_order_relaxed);
    m_dc.FillSolidRect(x, y, kDot, kDot, kEraseColor);
    x += 2 * dx;
    y += 2 * dy;
    m_x.store(x, std::memory_order_relaxed);
    m_y.store(y, std::memory_order_relaxed);
    const COLORREF landed = m_dc.GetPixel(x, y);
    m_dc.FillSolidRect(x, y, kDot, kDot, kDotColor);
    GdiFlush();

    const auto released = observer ? StepObserver::Clock::now() : StepObserver::Clock::time_point{};
    LeaveCriticalSection(&g_drawLock);
    if (observer)
        observer->OnStep(*this, delay, locked, released);

    if (landed != view->m_crBack) {
        MessageBeep(0);
        view->PostMessage(WM_COMMAND, ID_STARTSTOP, m_lGame);
        Sleep(kAfterCollisionMs);
    }
}
