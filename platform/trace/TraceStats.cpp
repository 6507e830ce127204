// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceStats.h"

#include <algorithm>
#include <cstdio>

namespace trace {

namespace {

// kept without the start it shares with asked up to an underscore ("NORMAL" of
// "THREAD_PRIORITY_NORMAL" beside "THREAD_PRIORITY_TIME_CRITICAL").
std::string Short(const std::string& kept, const std::string& asked) {
    // The cut moves only past an underscore, so a word shared in part stays whole: "A_HIGH" beside
    // "A_HIGHEST" gives "HIGH". With no shared underscore it stays 0 and all of kept is returned.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < kept.size() && i < asked.size() && kept[i] == asked[i]; ++i)
        if (kept[i] == '_')
            cut = i + 1;
    return kept.substr(cut);
}

// "  12.3 us", or a dash in the same width for a figure that is missing.
std::string Micros(double us) {
    char text[32];
    // Either branch fills ten columns (seven for the number and three for " us"), which is what
    // the "%10s" headings in StatsTable::Text line up with.
    if (us < 0)
        std::snprintf(text, sizeof text, "%10s", "-");
    else
        std::snprintf(text, sizeof text, "%7.1f us", us);
    return text;
}

} // namespace

double Percentile(std::vector<double> values, double p) {
    // Must come before the rank: size() - 1 is unsigned and would wrap for no values.
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cast rounds to the nearest index. For four values and p = 0.5 that is
    // 1.5 + 0.5 = 2, the third smallest; for ten and p = 0.99 it is 8.91 + 0.5, cut to 9, the
    // largest.
    const auto rank = std::size_t(p * double(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

// One pass over the events sorts them by their site's role into samples and levels; the figures
// are worked out from those afterwards.
ThreadSummary Summarise(const ThreadEvents& thread) {
    ThreadSummary row;
    row.threadId = thread.threadId;
    row.name = thread.name;
    row.sortIndex = thread.sortIndex;
    std::vector<double> waits, holds, lates;
    std::int64_t firstHold = 0, lastHold = 0;
    const char* level = nullptr;   // the first level set
    const char* refused = nullptr; // the level asked for before the start, and refused
    const char* kept = nullptr;
    for (const Event& e : thread.events) {
        // The latest end of all, not the end of the final entry: an event may outlast one that
        // comes after it in the list.
        row.last = std::max(row.last, e.start + e.duration);
        switch (e.site->role) {
        case Role::Priority:
            // The text is in arg0 or arg1 depending on the site. A null text leaves level unset,
            // so the next Priority event is tried.
            if (!level)
                level = (e.site->kind0 == ArgKind::Text ? e.arg0 : e.arg1).Text();
            break;
        case Role::PriorityRefused:
            if (!refused) {
                refused = e.arg0.Text();
                kept = e.arg1.Text();
            }
            break;
        case Role::LockWait:
            waits.push_back(double(e.duration) / 1000.0);
            break;
        case Role::LockHold:
            // An empty holds marks the first hold, so this test has to run before the push below.
            if (holds.empty())
                firstHold = e.start;
            lastHold = e.start;
            holds.push_back(double(e.duration) / 1000.0);
            break;
        case Role::Sleep:
            // Taken as it is, without the division by 1000 that turns the durations above from
            // nanoseconds into microseconds.
            lates.push_back(e.site->kind1 == ArgKind::Real ? e.arg1.Real() : double(e.arg1.Int()));
            break;
        case Role::Plain:
            break;
        }
    }
    if (!thread.events.empty())
        row.first = thread.events.front().start;
    // A refused level is recorded by the thread as it starts, which may come after the stop's
    // raise of a thread that waited that long for a CPU: it is the level started at.
    if (refused)
        row.level = std::string(refused) + " (refused: " + Short(kept ? kept : "-", refused) + ")";
    else if (level)
        row.level = level;
    row.steps = holds.size();
    const std::int64_t span = lastHold - firstHold;
    // n holds have n - 1 gaps between their starts: three holds at 0, 10 and 20 ms give 2 * 1e9 /
    // 20000000 = 100 steps a second. With no hold or a single one span is 0, so the unsigned
    // size() - 1 is never used when it would wrap.
    row.rate = span > 0 ? double(holds.size() - 1) * 1e9 / double(span) : 0;
    row.wait50 = Percentile(waits, 0.5);
    row.wait99 = Percentile(waits, 0.99);
    row.hold50 = Percentile(holds, 0.5);
    row.hold99 = Percentile(holds, 0.99);
    row.late50 = Percentile(lates, 0.5);
    row.late99 = Percentile(lates, 0.99);
    row.lateMax = Percentile(lates, 1.0);
    return row;
}

void StatsTable::AddHeading(const std::string& text) {
    m_lines.push_back({true, text, {}});
}

void StatsTable::AddRow(const ThreadSummary& row) {
    m_lines.push_back({false, {}, row});
    ++m_rows;
}

std::string StatsTable::Text() const {
    // Headings are not counted in m_rows, so a table of headings alone gives no text.
    if (m_rows == 0)
        return {};
    // The least widths are those of the headings "thread" and "priority".
    std::size_t nameWidth = 6, levelWidth = 8;
    for (const Line& line : m_lines) {
        if (line.heading)
            continue;
        nameWidth = std::max(nameWidth, line.row.name.size());
        levelWidth = std::max(levelWidth, line.row.level.size());
    }
    std::string out;
    char text[640];
    std::snprintf(text, sizeof text,
                  "%-*s  %7s  %-*s  %7s  %8s  %10s  %10s  %10s  %10s  %10s  %10s\n", int(nameWidth),
                  "thread", "tid", int(levelWidth), "priority", "steps", "steps/s", "late p50",
                  "late p99", "wait p50", "wait p99", "hold p50", "hold p99");
    out += text;
    for (const Line& line : m_lines) {
        if (line.heading) {
            out += line.text + "\n";
            continue;
        }
        const ThreadSummary& r = line.row;
        std::snprintf(text, sizeof text,
                      "%-*.*s  %7ld  %-*s  %7zu  %8.1f  %s  %s  %s  %s  %s  %s\n", int(nameWidth),
                      int(nameWidth), r.name.c_str(), r.threadId, int(levelWidth), r.level.c_str(),
                      r.steps, r.rate, Micros(r.late50).c_str(), Micros(r.late99).c_str(),
                      Micros(r.wait50).c_str(), Micros(r.wait99).c_str(), Micros(r.hold50).c_str(),
                      Micros(r.hold99).c_str());
        out += text;
    }
    return out;
}

std::string DroppedLine(const Snapshot& snapshot) {
    if (snapshot.dropped == 0)
        return {};
    char text[80];
    std::snprintf(text, sizeof text, "(%llu older events were dropped)\n",
                  static_cast<unsigned long long>(snapshot.dropped));
    return text;
}

std::string PlainStatsTable(const Snapshot& snapshot) {
    std::vector<ThreadSummary> rows;
    for (const ThreadEvents& thread : snapshot.threads)
        if (ThreadSummary row = Summarise(thread); row.steps > 0)
            rows.push_back(std::move(row));
    // Stable, so that threads with the same sort index stay in the snapshot's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.sortIndex < b.sortIndex; });
    StatsTable table;
    for (const ThreadSummary& row : rows)
        table.AddRow(row);
    const std::string text = table.Text();
    // Without rows the dropped line is left out too: TraceSession::End takes an empty text to mean
    // that no thread took a lock.
    return text.empty() ? text : text + DroppedLine(snapshot);
}

} // namespace trace
