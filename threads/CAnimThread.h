// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A globe: the 18 frames of the turning Earth, redrawn at one place about every 50 ms. It picks
// its place at random, apart from every thread already on the field.

#include "threads/CGDIThread.h"

class CAnimThread : public CGDIThread {
public:
    static constexpr int kSize = 50;
    static constexpr int kMargin = 40;
    static constexpr int kFrameMs = 50;
    static constexpr int kMinDistanceSquared = 3000;
    static constexpr int kPlacementTries = 50;

    // Main thread, before the thread is in the field's list: chooses the place; x and y are
    // ignored. field owns the thread (the view).
    CAnimThread(PlayField* field, HDC hdc, int x, int y);

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Main thread, no lock: whether (x, y) keeps its distance from every live thread of the field.
    BOOL IsFarFromOthers(int x, int y) const;

    // Globe thread.
    BOOL InitInstance() override;
    // Globe thread, no lock held on entry; takes g_drawLock for the frame's drawing. Its error
    // boxes come after the lock is released.
    void Step() override;
    // Globe thread, from its step's lock guard: the hold with the frame drawn.
    void TraceHold(std::int64_t locked, std::int64_t held) const override;

    int m_nFrame = 0; // globe thread only

private:
    // Globe thread, no lock held: the prefetch of the frame's place on the field and of the
    // frame, and the frame's first row copied onto the thread's own surface (one row runs the
    // whole of the copy's code; the prefetch brings in the other 49).
    void WarmUp() override;
};
