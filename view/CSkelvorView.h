// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The play field view and the game's controller: starts and ends games, adds a globe on every
// timer tick, steers the runner from the arrow keys and writes the frame's caption. What shows
// on the field is drawn by the drawing threads on the view's shared surface.

#include "platform/base/CObList.h"
#include "platform/base/CTypedPtrList.h"
#include "platform/windows/CView.h"
#include "threads/PlayField.h"

#include <atomic>

class CClientDC;
class CGDIThread;

class CSkelvorView : public CView, public PlayField {
public:
    CSkelvorView();
    ~CSkelvorView() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    void OnDraw(CDC* dc) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // Main thread: the game's state for tests and the caption.
    BOOL IsRunning() const { return m_bRunning; }
    int GlobesCreated() const { return m_nGlobes; }

    // The kinds of drawing thread that SpawnThread makes; any other value is a runner too.
    enum ThreadKind : int { kRunner = 1, kGlobe = 2 };
    // Where the drawing threads sort among the program's threads in the trace: the runner, then
    // globe n at kRunnerSortIndex + n (the music thread comes after them all).
    static constexpr int kRunnerSortIndex = 1;

    // Main thread: creates one drawing thread of that kind (a globe ignores x and y), gives it
    // its priority and starts it; a thread that cannot be made is left out.
    void SpawnThread(ThreadKind kind, int x, int y);
    // Main thread, never holding g_drawLock: stops and deletes every drawing thread, oldest
    // first, and leaves the list empty.
    void StopAllThreads();

protected:
    // The message handlers, main thread.
    void OnStartStop();
    void OnOption();
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);

private:
    // Tests and benches set and read the game's state through it (tests/viewhook).
    friend class ViewTestHook;

    // What the drawing threads read and change, through PlayField only.
    CWnd* FieldWindow() override { return this; }
    const CTypedPtrList<CObList, CGDIThread*>& LiveThreads() const override { return m_threads; }
    LPARAM CurrentGame() const override { return m_lGame; }
    int DirectionX() const override { return m_dx.load(std::memory_order_relaxed); }
    int DirectionY() const override { return m_dy.load(std::memory_order_relaxed); }
    LONG AddPoints(LONG points) override {
        return m_lPoints.fetch_add(points, std::memory_order_relaxed) + points;
    }
    COLORREF BackgroundColor() const override { return m_crBack; }

    void StartGame();
    void EndGame();
    void SetCaption(const CString& text);
    // The text of the Start/Stop menu command, and the menu bar redrawn.
    void SetStartStopText(const char* text);

    CClientDC* m_pClientDC = nullptr; // the shared drawing surface, OnCreate to OnDestroy
    // The live drawing threads in creation order, owned by the view. Main thread only.
    CTypedPtrList<CObList, CGDIThread*> m_threads{10};
    int m_nRunnerPriority = 0; // THREAD_PRIORITY_NORMAL
    int m_nGlobePriority = -1; // THREAD_PRIORITY_BELOW_NORMAL
    // Written by the main thread (arrow keys, StartGame), read by the runner thread.
    std::atomic<int> m_dx{0};
    std::atomic<int> m_dy{0};
    BOOL m_bRunning = FALSE;
    int m_nGlobes = 0; // globes created in the current game (the dialog's m_nGlobes is the limit)
    int m_nMaxGlobes = 8; // most globes per game
    // The number of the game in progress or last played, counted from 1; the runner's collision
    // notice carries it. Main thread only.
    LPARAM m_lGame = 0;
    // Added to by the runner thread under g_drawLock; read by the main thread without it.
    std::atomic<LONG> m_lPoints{0};
    // Set in OnCreate before any drawing thread exists; read-only afterwards.
    COLORREF m_crBack = 0xFFFFFF;
};
