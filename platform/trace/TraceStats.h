// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The summary of a trace for a terminal: what each thread's events say of it (its level, its
// steps under the lock, how late it woke from its sleeps), and a table of such lines, with
// headings where the caller puts them.

#include "platform/trace/Trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trace {

// One thread as its events tell it. Times in microseconds; a figure of which the thread left no
// event is negative.
struct ThreadSummary {
    long threadId = 0;
    std::string name;
    int sortIndex = 0;
    // The level the thread was first given: "LEVEL", "LEVEL (refused: KEPT)" where the level
    // asked for before it started was refused, "-" where none was set. A later level (a stop's
    // raise) does not count.
    std::string level = "-";
    std::int64_t first = 0; // the thread's first event (0 for none)
    std::int64_t last = 0;  // the end of its last
    std::size_t steps = 0;  // its lock holds
    double rate = 0;        // steps per second, from its first hold's start to its last's
    double late50 = -1, late99 = -1, lateMax = -1; // its wake-ups' lateness (Role::Sleep)
    double wait50 = -1, wait99 = -1;               // its lock waits
    double hold50 = -1, hold99 = -1;               // its lock holds
};

// Any thread.
ThreadSummary Summarise(const ThreadEvents& thread);

// The nearest-rank percentile p (0 to 1) of values; -1 for none.
double Percentile(std::vector<double> values, double p);

// A table of thread summaries: a header line, then headings and lines in the order added.
class StatsTable {
public:
    void AddHeading(const std::string& text);
    void AddRow(const ThreadSummary& row);
    bool HasRows() const { return m_rows > 0; }
    // The table's text, each line ending in a newline; empty without rows.
    std::string Text() const;

private:
    struct Line {
        bool heading = false;
        std::string text;
        ThreadSummary row;
    };
    std::vector<Line> m_lines;
    int m_rows = 0;
};

// Any thread. The summary of a program that says nothing of its threads: a line for every thread
// that took a lock, by sort index, and the count of events dropped. Empty when no thread did.
std::string PlainStatsTable(const Snapshot& snapshot);
// Any thread. The line that says how many events were dropped, or nothing where none was.
std::string DroppedLine(const Snapshot& snapshot);

} // namespace trace
