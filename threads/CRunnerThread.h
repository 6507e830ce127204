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

    int m_nDelay = kStartDelayMs; // runner thread only
    // The view's game this runner plays in, sent with its collision notice. Set at creation.
    const LPARAM m_lGame;

private:
    // Runner thread, no lock held: readies the caches for the step's drawing around (x, y).
    void WarmUp(int x, int y);
    // Runner thread, no lock held: the dot landed at (x, y) on something that is not the
    // background. Beeps, sends the view the Start/Stop command that ends this game, and pauses.
    void NoticeCollision(int x, int y);
};
