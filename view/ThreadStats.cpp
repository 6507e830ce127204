// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "view/ThreadStats.h"

#include "music/MusicThread.h"
#include "platform/trace/TraceStats.h"
#include "view/CSkelvorView.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Turns a trace snapshot into a text table of threads grouped by game. The sort index given to a
// named thread decides its role, and unnamed threads are left out. Text summarises the threads,
// splits the drawing ones into games by start time, then adds the main and music threads.
bool ThreadStats::IsDrawing(const trace::ThreadEvents& thread) {
    return thread.named && thread.sortIndex >= CSkelvorView::kRunnerSortIndex &&
           thread.sortIndex < kMusicSortIndex;
}

bool ThreadStats::IsMusic(const trace::ThreadEvents& thread) {
    return thread.named && thread.sortIndex == kMusicSortIndex;
}

// The trace names the main thread first, at sort index 0.
bool ThreadStats::IsMain(const trace::ThreadEvents& thread) {
    return thread.named && thread.sortIndex == 0;
}

std::string ThreadStats::Text(const trace::Snapshot& snapshot) {
    std::vector<trace::ThreadSummary> drawing, others;
    for (const trace::ThreadEvents& thread : snapshot.threads) {
        // A drawing thread without events matches neither branch, so it gets no row; the main and
        // music threads are kept even without events.
        if (IsDrawing(thread) && !thread.events.empty())
            drawing.push_back(trace::Summarise(thread));
        else if (IsMain(thread) || IsMusic(thread))
            others.push_back(trace::Summarise(thread));
    }
    // Returning here also keeps the front() calls below valid.
    if (drawing.empty())
        return "no drawing thread ran\n";
    // A game begins with a runner (the thread of the lowest sort index among them) and has the
    // threads that start after it until the next one.
    std::stable_sort(drawing.begin(), drawing.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int lead = drawing.front().sortIndex;
    for (const auto& r : drawing)
        lead = std::min(lead, r.sortIndex);
    std::vector<std::vector<trace::ThreadSummary>> games;
    // Sort indexes 1, 2, 3, 1, 2 in start order give two games: 1, 2, 3 and 1, 2. The empty() test
    // gives the first thread a game even when its index is not the lowest.
    for (auto& r : drawing) {
        if (games.empty() || r.sortIndex == lead)
            games.emplace_back();
        games.back().push_back(std::move(r));
    }
    trace::StatsTable table;
    int number = 0;
    for (auto& game : games) {
        std::stable_sort(game.begin(), game.end(),
                         [](const auto& a, const auto& b) { return a.sortIndex < b.sortIndex; });
        // The game is now in sort index order, not time order, so its earliest start and latest
        // end must be searched for.
        std::int64_t first = game.front().first, last = game.front().last;
        for (const auto& r : game) {
            first = std::min(first, r.first);
            last = std::max(last, r.last);
        }
        char heading[64];
        // Times are in nanoseconds: a span of 12,300,000,000 prints as 12.3 s.
        std::snprintf(heading, sizeof heading, "game %d, %.1f s", ++number,
                      double(last - first) / 1e9);
        table.AddHeading(heading);
        for (const auto& r : game)
            table.AddRow(r);
    }
    if (!others.empty()) {
        std::stable_sort(others.begin(), others.end(),
                         [](const auto& a, const auto& b) { return a.sortIndex < b.sortIndex; });
        table.AddHeading("other threads");
        for (const auto& r : others)
            table.AddRow(r);
    }
    return table.Text() + trace::DroppedLine(snapshot);
}
