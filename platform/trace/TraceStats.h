// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The summary of a trace for a terminal: one line per thread that took the drawing lock.

#include "platform/trace/Trace.h"

#include <string>

namespace trace {

// Any thread. A table with a header line and then, for every thread with lock holds, in the
// order of the snapshot: its name, the priority level it ran most of its steps at, its steps,
// steps per second, and the median and 99th percentile of its lock waits and lock holds.
// Empty when no thread held the lock.
std::string StatsTable(const Snapshot& snapshot);

} // namespace trace
