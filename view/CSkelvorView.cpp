// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "view/CSkelvorView.h"

#include "dialogs/COptionDialog.h"
#include "music/CMidiPlayerHolder.h"
#include "music/MusicThread.h"
#include "platform/drawing/CClientDC.h"
#include "platform/kernel/CRuntime.h"
#include "platform/kernel/CTime.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceSession.h"
#include "platform/windows/CFrameWnd.h"
#include "platform/windows/CMenu.h"
#include "res/Resource.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

namespace {

// Runs the game from the main thread. A menu command or the runner's collision notice reaches
// OnStartStop, which starts or ends a game, while a timer adds globes up to a limit. SpawnThread
// puts the drawing threads on a roster that StopAllThreads empties. They draw through the handle
// of one client DC made in OnCreate, so they must be stopped before it is deleted. Direction and
// points are shared with them as relaxed atomics.
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerPeriodMs = 5000;

extern const trace::Site kLiveGlobes; // at the end of the file

// "ゲームはオシマイ\r\n得点は %ld だよん" in code page 932.
constexpr char kGameOverText[] = "\x83\x51\x81\x5b\x83\x80\x82\xcd\x83\x49\x83\x56\x83\x7d\x83\x43"
                                 "\r\n\x93\xbe\x93\x5f\x82\xcd %ld \x82\xbe\x82\xe6\x82\xf1";

// The direction along one axis after an arrow key of sign s on that axis, and whether the other
// axis stops: moving that way already goes straight on, the opposite way stops, standing starts.
void Steer(std::atomic<int>& along, std::atomic<int>& other, int s) {
    // The load and the later store need not be one atomic step, since only the main thread writes
    // the direction. From the opening dx = 1, dy = 1, the right key sets dy to 0, a left key then
    // sets dx to 0, and another left sets dx to -1.
    const int d = along.load(std::memory_order_relaxed);
    if (d == s)
        other.store(0, std::memory_order_relaxed);
    else if (d == -s)
        along.store(0, std::memory_order_relaxed);
    else
        along.store(s, std::memory_order_relaxed);
}

} // namespace

const CRuntimeClass CSkelvorView::runtimeClass{"CSkelvorView", &CreateObjectOf<CSkelvorView>,
                                               &CView::runtimeClass};

CSkelvorView::CSkelvorView() = default;

CSkelvorView::~CSkelvorView() {
    // After OnDestroy both steps find nothing to do: the roster is empty and the pointer is null.
    // They matter for a view deleted without passing through it.
    StopAllThreads();
    delete m_pClientDC;
}

const MessageMap* CSkelvorView::GetMessageMap() const {
    static const MessageMap map{CView::GetMessageMap(),
                                {
                                    MapCommand(ID_STARTSTOP, &CSkelvorView::OnStartStop),
                                    MapCommand(ID_OPTION, &CSkelvorView::OnOption),
                                    MapCreate(&CSkelvorView::OnCreate),
                                    MapDestroy(&CSkelvorView::OnDestroy),
                                    MapSize(&CSkelvorView::OnSize),
                                    MapTimer(&CSkelvorView::OnTimer),
                                    MapKeyDown(&CSkelvorView::OnKeyDown),
                                }};
    return &map;
}

BOOL CSkelvorView::PreCreateWindow(CREATESTRUCT& cs) {
    return CView::PreCreateWindow(cs);
}

void CSkelvorView::OnDraw(CDC*) {}

int CSkelvorView::OnCreate(LPCREATESTRUCT) {
    if (Default() == -1)
        return -1;
    m_pClientDC = new CClientDC(this);
    m_crBack = m_pClientDC->GetBkColor();
    crt::srand(unsigned(std::time(nullptr)));
    // The process's player, when there is one, outlives the view and waits for the thread; its
    // device opens with the window, so that a start that makes none opens no sound output.
    CMidiPlayerHolder* holder = CMidiPlayerHolder::Current();
    StartMusic(holder ? holder->OpenForWindow() : nullptr);
    return 0;
}

void CSkelvorView::OnDestroy() {
    StopMusic();
    // The threads hold this DC's handle, so they must end before it is deleted. Clearing the
    // pointer keeps the destructor from deleting it again.
    StopAllThreads();
    delete m_pClientDC;
    m_pClientDC = nullptr;
    Default();
}

void CSkelvorView::OnStartStop() {
    // A collision notice names its game: it ends that game once, and one still queued when
    // its game is over starts nothing. The menu's command toggles by state.
    const MSG* message = GetCurrentMessage();
    // A menu command has 0 in lParam, and games count from 1, so 0 can stand for no game named. A
    // notice from game 3 handled during game 4 is dropped below.
    const LPARAM game = message && message->message == WM_COMMAND ? message->lParam : 0;
    if (game != 0 && (!m_bRunning || game != m_lGame))
        return;
    if (m_bRunning) {
        // EndGame opens a message box, which runs its own message loop; a timer left going would
        // add globes to a finished game.
        KillTimer(kTimerId);
        EndGame();
    } else {
        StartGame();
    }
}

void CSkelvorView::OnOption() {
    COptionDialog dialog;
    dialog.m_nRunnerPriority = m_nRunnerPriority;
    dialog.m_nGlobePriority = m_nGlobePriority;
    dialog.m_nGlobes = m_nMaxGlobes;
    // Threads already running keep their priorities; the values apply to threads created later.
    if (dialog.DoModal() == IDOK) {
        m_nRunnerPriority = dialog.m_nRunnerPriority;
        m_nGlobePriority = dialog.m_nGlobePriority;
        m_nMaxGlobes = dialog.m_nGlobes;
    }
}

void CSkelvorView::StartGame() {
    // RDW_UPDATENOW erases the field before the call returns, so the erase cannot come late and
    // wipe what the new runner has drawn.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    m_dy.store(1, std::memory_order_relaxed);
    m_dx.store(1, std::memory_order_relaxed);
    m_lPoints.store(0, std::memory_order_relaxed);
    SetCaption("Globes Strat:" + CTime::GetCurrentTime().Format("%H:%M:%S").str());
    m_nGlobes = 0;
    // Raised before the runner is created, so CurrentGame already gives the new game's number.
    ++m_lGame;
    SpawnThread(kRunner, 1, 1);
    SetTimer(kTimerId, kTimerPeriodMs, nullptr);
    SetStartStopText("&Stop");
    m_bRunning = TRUE;
}

void CSkelvorView::EndGame() {
    SetCaption("Globes Stop:" + CTime::GetCurrentTime().Format("%H:%M:%S").str());
    // With the runner stopped, the points are final for the text below.
    StopAllThreads();
    // Every drawing thread has ended: a resting point at which the trace is worth keeping.
    TraceSession::Checkpoint();
    SetStartStopText("&Start");
    // Cleared before the message box, whose loop may deliver a notice still queued; OnStartStop
    // then ignores it.
    m_bRunning = FALSE;
    CString text;
    text.Format(kGameOverText, long(m_lPoints.load(std::memory_order_relaxed)));
    MessageBox(CString::FromCodePage932(text.str()), nullptr, MB_OK);
}

void CSkelvorView::OnTimer(UINT_PTR) {
    CString caption;
    caption.Format("Points:%ld", long(m_lPoints.load(std::memory_order_relaxed)));
    SetCaption(caption);
    if (m_nGlobes < m_nMaxGlobes) {
        // Counted before the spawn, so a globe that cannot be made still uses up a place. With a
        // limit of 8 and a tick every 5 seconds, the last one comes about 40 seconds into the
        // game.
        ++m_nGlobes;
        SpawnThread(kGlobe, 0, 0);
        Default();
    }
}

void CSkelvorView::OnSize(UINT, int, int) {
    Default();
}

void CSkelvorView::OnKeyDown(UINT ch, UINT, UINT) {
    switch (ch) {
    case VK_LEFT:
        Steer(m_dx, m_dy, -1);
        break;
    case VK_RIGHT:
        Steer(m_dx, m_dy, +1);
        break;
    case VK_UP:
        Steer(m_dy, m_dx, -1);
        break;
    case VK_DOWN:
        Steer(m_dy, m_dx, +1);
        break;
    default:
        break;
    }
    Default();
}

void CSkelvorView::SpawnThread(ThreadKind kind, int x, int y) {
    HDC hdc = m_pClientDC ? m_pClientDC->GetSafeHdc() : nullptr;
    std::unique_ptr<CGDIThread> thread;
    try {
        if (kind == kGlobe)
            thread = std::make_unique<CAnimThread>(this, hdc, x, y);
        else
            thread = std::make_unique<CRunnerThread>(this, hdc, x, y);
    } catch (const std::bad_alloc&) {
        return;
    }
    thread->m_pThreadParams = nullptr;
    if (!thread->CreateThread(CREATE_SUSPENDED))
        return;
    CGDIThread* started = thread.release(); // the roster owns it from here until StopThread
    m_threads.AddTail(started);
    const int globes = m_threads.GetCount() - (kind == kGlobe ? 1 : 0);
    started->SetThreadName(kind == kGlobe ? "globe " + std::to_string(globes) : "runner",
                           kRunnerSortIndex + (kind == kGlobe ? globes : 0));
    if (kind == kGlobe)
        trace::Mark(kLiveGlobes, globes);
    started->SetThreadPriority(kind == kGlobe ? m_nGlobePriority : m_nRunnerPriority);
    started->ResumeThread();
}

void CSkelvorView::StopAllThreads() {
    // Remembered before the loop empties the roster, so a call that finds no threads adds no mark
    // to the trace.
    const bool any = !m_threads.IsEmpty();
    while (!m_threads.IsEmpty())
        m_threads.RemoveHead()->StopThread();
    if (any)
        trace::Mark(kLiveGlobes, 0);
}

void CSkelvorView::SetStartStopText(const char* text) {
    CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    // The same id is passed as the item's new id, so the renamed command still reaches
    // OnStartStop.
    if (CMenu* menu = frame->GetMenu())
        menu->ModifyMenu(ID_STARTSTOP, MF_BYCOMMAND | MF_STRING, ID_STARTSTOP, text);
    frame->DrawMenuBar();
}

void CSkelvorView::SetCaption(const CString& text) {
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetWindowText(text);
}

namespace {
// Marks carry the current level, not a change: SpawnThread gives the count with the new globe
// included, StopAllThreads gives 0.
constexpr trace::Site kLiveGlobes = trace::Counter("live globes", "globes");
} // namespace
