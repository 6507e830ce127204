// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The base of every thread that paints on the play field: loads the globe pictures, then runs
// the subclass's Step again and again on the view's shared surface until the view stops it.

#include "platform/base/CRect.h"
#include "platform/drawing/CBitmap.h"
#include "platform/drawing/CDC.h"
#include "platform/kernel/CWinThread.h"
#include "platform/kernel/Kernel.h"

#include <atomic>
#include <cstdint>

class PlayField;

class CGDIThread : public CWinThread {
public:
    static constexpr int kBitmapSlots = 20;

    // Main thread. field owns the thread and its window is the thread's main window; hdc is its
    // shared surface (not owned, may be null).
    CGDIThread(PlayField* field, HDC hdc);
    ~CGDIThread() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Drawing thread: the whole life of the thread; returns FALSE (no message loop).
    BOOL InitInstance() override;
    // Drawing thread, as it ends, no lock: signals m_hDeadEvent.
    void Delete() override;
    // Drawing thread, no lock held on entry: one iteration of the thread's work.
    virtual void Step() = 0;
    // Drawing thread, with tracing on, from the step's DrawLockGuard just after it let go of
    // g_drawLock: records the step's hold, which began at locked and lasted held; a kind adds
    // what its step drew.
    virtual void TraceHold(std::int64_t locked, std::int64_t held) const;
    // Main thread, never holding g_drawLock: asks the thread to stop, waits until it has ended
    // and deletes this object.
    void StopThread();

    PlayField* m_pField = nullptr; // the owner's shared state, set before the thread runs
    CRect m_rcClient;
    int m_cxClient = 0;
    int m_cyClient = 0;
    HDC m_hSharedDC = nullptr;
    CDC m_dc; // drawing thread only
    HANDLE m_hKillEvent = nullptr;
    HANDLE m_hDeadEvent = nullptr;
    CBitmap m_bitmaps[kBitmapSlots]; // slots 0 to 17 hold the globe frames; drawing thread only
    // Written by the thread's own steps (and its constructor), read without the lock by the
    // main thread when a new globe looks for its place.
    std::atomic<int> m_x{0};
    std::atomic<int> m_y{0};

protected:
    // A surface of the thread's own, shown nowhere, for the kind's WarmUp to draw on; made by its
    // first WarmUp (without the memory for it, none), deleted when the steps end. Drawing thread
    // only.
    CDC m_warmUpDC;

    // Drawing thread, no lock held: the step's sleep. Sleeps that long, or less once the thread
    // is asked to stop, so that a stop does not wait out the sleep of the step in progress; then
    // readies the caches for the step's drawing (WarmUp).
    void SleepUnlessStopped(DWORD milliseconds);

private:
    // Drawing thread, no lock held, after the step's sleep: touches what the step is about to
    // draw with and on. After the sleep this core's caches hold neither the drawing code nor the
    // step's pixels, and fetching them under the lock would make every other drawing thread wait
    // for it; the kinds fill it in with their step's drawing done on m_warmUpDC and prefetch
    // hints for the field (what it saves: bench/README.md, "What the warm-up keeps").
    virtual void WarmUp() {}
};
