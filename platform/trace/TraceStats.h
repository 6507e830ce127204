// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The summary of a trace for a terminal: one line per thread that took the drawing lock, by game.

#include "platform/trace/Trace.h"

#include <string>

namespace trace {

// Any thread. A table with a header line and then, for every thread with lock holds: its name,
// the priority level in force at its first step ("LEVEL (refused: KEPT)" where the level asked
// for before it was refused), its steps, steps per second, and the median and 99th percentile of
// its lock waits and lock holds. The threads come by game, each under a heading with the game's
// number and length: a game begins with a thread of the lowest sort index among them (the one
// that starts a game) and has the threads that start after it until the next such, in the order
// of their sort indexes. Empty when no thread held the lock.
std::string StatsTable(const Snapshot& snapshot);

} // namespace trace
