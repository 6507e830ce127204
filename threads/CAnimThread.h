// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A globe: the 18 frames of the turning Earth, redrawn at one place about every 50 ms. It picks
// its place at random, apart from every thread already on the field.

#include "platform/base/CString.h"
#include "threads/CGDIThread.h"

#include <vector>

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

    int m_nFrame = 0; // globe thread only

private:
    // Globe thread: copies the first rows of frame m_nFrame to (x, y) of target through memory,
    // which it makes a memory context, and fetches the rest when that is not all of it; what
    // fails goes into errors. Needs g_drawLock when target is the field.
    void CopyFrame(CDC& memory, CDC& target, int x, int y, int rows, std::vector<CString>& errors);
    // Globe thread, no lock held: readies the caches for the copy at (x, y) under the lock.
    void WarmUp(int x, int y);
};
