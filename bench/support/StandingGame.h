// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A game on an off-screen play field view whose runner stands still: nothing ends it, and the
// runner speeds up to its fastest delay on its own.

#include "platform/kernel/PriorityLevel.h"

class CSkelvorView;

struct StandingGame {
    int runnerPriority = THREAD_PRIORITY_NORMAL;
    int globePriority = THREAD_PRIORITY_BELOW_NORMAL;
    int globes = 0; // started at once; the timer adds none

    // Main thread, with the QApplication made: creates view (no frame) at width × height, shows
    // it and handles its first events.
    static void Show(CSkelvorView& view, int width, int height);
    // Main thread, no game running on view: starts this game on it.
    void Start(CSkelvorView& view) const;
};
