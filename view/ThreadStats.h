// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The summary that --stats prints at exit: the game's threads as the trace saw them, by game.

#include "platform/trace/Trace.h"

#include <string>

class ThreadStats {
public:
    // Any thread. A table (trace::StatsTable) with a line for every drawing thread that was
    // started, 0 steps where it made none, the threads by game: each game under a heading with
    // its number and length, from its runner's start to its last thread's last event, the runner
    // and then the globes as they came; then, under "other threads", the main thread and the
    // music thread. "no drawing thread ran" where none was started.
    static std::string Text(const trace::Snapshot& snapshot);

    // Whether a thread in the trace is a drawing thread, the music thread or the main thread.
    static bool IsDrawing(const trace::ThreadEvents& thread);
    static bool IsMusic(const trace::ThreadEvents& thread);
    static bool IsMain(const trace::ThreadEvents& thread);
};
