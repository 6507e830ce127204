// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The play field view's state as tests and benches set and read it: the Option dialog's values
// without the dialog, the runner's direction without the keys, the points, the game's number,
// the thread roster and the shared surface. No part of the program: the view declares it its
// friend for the tests and the benches. Main thread only.

#include "platform/base/CObList.h"
#include "platform/base/CTypedPtrList.h"
#include "platform/base/WinTypes.h"

#include <utility>

class CClientDC;
class CGDIThread;
class CSkelvorView;

class ViewTestHook {
public:
    explicit ViewTestHook(CSkelvorView& view) : m_view(view) {}

    // The values the Option dialog sets.
    int RunnerPriority() const;
    int GlobePriority() const;
    int MaxGlobes() const;
    void SetRunnerPriority(int priority);
    void SetGlobePriority(int priority);
    void SetMaxGlobes(int globes);
    // No more globes from the timer in this game.
    void StopAddingGlobes();

    // The runner's direction, as the arrow keys leave it: -1, 0 or +1 along each axis.
    void SetDirection(int dx, int dy);
    std::pair<int, int> Direction() const;

    LONG Points() const;
    void SetPoints(LONG points);
    // The number of the game in progress or last played.
    LPARAM Game() const;

    // The live drawing threads in creation order, owned by the view.
    const CTypedPtrList<CObList, CGDIThread*>& Threads() const;
    // A thread made by the test joins the roster at its end, which owns it from then on, as if
    // the view had spawned it.
    void AddThread(CGDIThread* thread);
    // Empties the roster without stopping anything: for threads the test owns and never started.
    void ForgetThreads();
    // The shared drawing surface, from the view's creation to its destruction.
    CClientDC* ClientDC() const;
    COLORREF BackgroundColor() const;

private:
    CSkelvorView& m_view;
};
