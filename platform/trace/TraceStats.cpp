// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceStats.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace trace {

namespace {

// The nearest-rank percentile p (0 to 1) of v, in microseconds; 0 for none.
double PercentileMicros(std::vector<std::int64_t> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Adding 0.5 and truncating rounds to the nearest index: for 100 values, p = 0.99 gives 98.51,
    // so index 98, the 99th smallest. For 4 values, p = 0.5 gives index 2, the upper of the middle
    // two.
    const auto rank = std::size_t(p * double(v.size() - 1) + 0.5);
    return double(v[std::min(rank, v.size() - 1)]) / 1000.0;
}

struct Row {
    std::string name;
    std::string level = "-";
    int sortIndex = 0;
    std::int64_t first = 0, last = 0; // the thread's first event and the end of its last
    // One step is one LockHold event; the waits are not counted here.
    std::size_t steps = 0;
    double rate = 0;
    // In microseconds, while first and last are in nanoseconds.
    double wait50 = 0, wait99 = 0, hold50 = 0, hold99 = 0;
};

// kept without the start it shares with asked up to an underscore ("NORMAL" of
// "THREAD_PRIORITY_NORMAL" beside "THREAD_PRIORITY_TIME_CRITICAL").
std::string Short(const std::string& kept, const std::string& asked) {
    // Moves past each underscore while the two still agree: in the example above it ends at 16,
    // just after "THREAD_PRIORITY_". With no shared underscore it stays 0 and kept comes back
    // whole.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < kept.size() && i < asked.size() && kept[i] == asked[i]; ++i)
        if (kept[i] == '_')
            cut = i + 1;
    return kept.substr(cut);
}

// Fills row from one pass over the thread's events, in their stored order; holds being empty marks
// the time before the first step. Returns false for a thread that never held the lock, and the
// caller then discards the half-filled row.
bool Summarise(const ThreadEvents& thread, Row& row) {
    std::vector<std::int64_t> waits, holds, holdStarts;
    const char* level = nullptr;   // in force
    const char* refused = nullptr; // asked for before the first step, and refused
    const char* kept = nullptr;
    for (const Event& e : thread.events) {
        row.last = std::max(row.last, e.start + e.duration);
        switch (e.site->role) {
        case Role::Priority: {
            // The level's name may be either argument of the event, so the site's kind for the
            // first decides which to read.
            const Arg text = e.site->kind0 == ArgKind::Text ? e.arg0 : e.arg1;
            level = text.Text();
            // A level granted before the first step overrides an earlier refusal; later ones leave
            // the reported level as it is.
            if (holds.empty())
                refused = nullptr;
            break;
        }
        case Role::PriorityRefused:
            if (holds.empty()) {
                refused = e.arg0.Text();
                kept = e.arg1.Text();
            }
            break;
        case Role::LockWait:
            waits.push_back(e.duration);
            break;
        case Role::LockHold:
            // The level the thread plays at is the one of its first step: a stop raises a
            // thread for its last one.
            if (holds.empty()) {
                // A refusal still standing wins over the level in force and shows both, as in
                // "THREAD_PRIORITY_TIME_CRITICAL (refused: NORMAL)".
                if (refused)
                    row.level = std::string(refused) +
                                " (refused: " + Short(kept ? kept : "-", refused) + ")";
                else if (level)
                    row.level = level;
            }
            holds.push_back(e.duration);
            holdStarts.push_back(e.start);
            break;
        case Role::Plain:
            break;
        }
    }
    if (holds.empty())
        return false;
    row.name = thread.name;
    row.sortIndex = thread.sortIndex;
    // At least one hold was found, so events is not empty here.
    row.first = thread.events.front().start;
    row.steps = holds.size();
    const std::int64_t span = holdStarts.back() - holdStarts.front();
    // Counts the intervals between hold starts, one fewer than the holds: 101 holds with 2 s from
    // first start to last give 50 steps/s. A single hold has no span and gives 0.
    row.rate = span > 0 ? double(holds.size() - 1) * 1e9 / double(span) : 0;
    row.wait50 = PercentileMicros(waits, 0.5);
    row.wait99 = PercentileMicros(waits, 0.99);
    row.hold50 = PercentileMicros(holds, 0.5);
    row.hold99 = PercentileMicros(holds, 0.99);
    return true;
}

// The rows by game, each game's in the order of their sort indexes.
std::vector<std::vector<Row>> Games(std::vector<Row> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.first < b.first; });
    // The lowest sort index marks the thread that opens a game, so the grouping relies on that
    // thread recording first. In order of start, indexes 1, 2, 3, 1, 2 make two games, of three
    // rows and two. rows must not be empty; StatsTable returns before the call if it is.
    int lead = rows.front().sortIndex;
    for (const Row& r : rows)
        lead = std::min(lead, r.sortIndex);
    std::vector<std::vector<Row>> games;
    for (Row& r : rows) {
        if (games.empty() || r.sortIndex == lead)
            games.emplace_back();
        games.back().push_back(std::move(r));
    }
    for (auto& game : games)
        std::stable_sort(game.begin(), game.end(),
                         [](const Row& a, const Row& b) { return a.sortIndex < b.sortIndex; });
    return games;
}

} // namespace

// Reduces each thread to a Row, groups the rows into games and prints them under one header. Empty
// when no thread has a step, which the caller can tell from a real table.
std::string StatsTable(const Snapshot& snapshot) {
    std::vector<Row> rows;
    // The widths start at those of the headings "thread" and "priority" and grow to the longest
    // entry, so all games share the same columns.
    std::size_t nameWidth = 6, levelWidth = 8;
    for (const ThreadEvents& thread : snapshot.threads) {
        Row row;
        if (!Summarise(thread, row))
            continue;
        nameWidth = std::max(nameWidth, row.name.size());
        levelWidth = std::max(levelWidth, row.level.size());
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return {};
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %-*s  %7s  %8s  %10s  %10s  %10s  %10s\n",
                  int(nameWidth), "thread", int(levelWidth), "priority", "steps", "steps/s",
                  "wait p50", "wait p99", "hold p50", "hold p99");
    out += line;
    int number = 0;
    for (const std::vector<Row>& game : Games(std::move(rows))) {
        // The rows are now in sort-index order, so the game's earliest start and latest end can be
        // in any of them and must be searched for.
        std::int64_t first = game.front().first, last = game.front().last;
        for (const Row& r : game) {
            first = std::min(first, r.first);
            last = std::max(last, r.last);
        }
        std::snprintf(line, sizeof line, "game %d, %.1f s\n", ++number, double(last - first) / 1e9);
        out += line;
        for (const Row& r : game) {
            std::snprintf(line, sizeof line,
                          "%-*.*s  %-*s  %7zu  %8.1f  %7.1f us  %7.1f us  %7.1f us  %7.1f us\n",
                          int(nameWidth), int(nameWidth), r.name.c_str(), int(levelWidth),
                          r.level.c_str(), r.steps, r.rate, r.wait50, r.wait99, r.hold50, r.hold99);
            out += line;
        }
    }
    // With events dropped, the steps, rates and percentiles above describe only what was kept.
    if (snapshot.dropped > 0) {
        std::snprintf(line, sizeof line, "(%llu older events were dropped)\n",
                      static_cast<unsigned long long>(snapshot.dropped));
        out += line;
    }
    return out;
}

} // namespace trace
