// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The runner: a 2 × 2 dot that moves 2 pixels a step in the view's direction, earns points,
// speeds up as they grow and reports a collision with anything that is not the background.

#include "threads/CGDIThread.h"

class CRunnerThread : public CGDIThread {
public:
    static constexpr int kStartDelayMs = 50;
    static constexpr int kFastestDelayMs = 5;
    static constexpr COLORREF kDotColor = 0xFF0000; // blue
    static constexpr COLORREF kEraseColor = 0xFFFFFF;

    // Main thread. field owns the thread (the view); the dot's top-left pixel starts at (x, y).
    CRunnerThread(PlayField* field, HDC hdc, int x, int y);

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Runner thread.
    BOOL InitInstance() override;
    // Runner thread, no lock held on entry; takes g_drawLock for the move and its drawing.
    void Step() override;
    // Runner thread, from its step's lock guard: the hold with the points.
    void TraceHold(std::int64_t locked, std::int64_t held) const override;

    int m_nDelay = kStartDelayMs; // runner thread only
    // The view's game this runner plays in, sent with its collision notice. Set at creation.
    const LPARAM m_lGame;

private:
    // Runner thread, no lock held: the step's erase, read, paint and flush on the thread's own
    // surface, the prefetch of the dot's place and every place it can move to, and a call on
    // the field.
    void WarmUp() override;
    // Runner thread, no lock held: the dot landed at (x, y) on something that is not the
    // background. Beeps, sends the view the Start/Stop command that ends this game, and pauses.
    void NoticeCollision(int x, int y);

    LONG m_lPoints = 0; // the game's points after this runner's last step; runner thread only
};
