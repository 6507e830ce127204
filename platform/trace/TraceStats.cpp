// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceStats.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace trace {

namespace {

// The nearest-rank percentile p (0 to 1) of v, in microseconds; 0 for none.
double PercentileMicros(std::vector<std::int64_t> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto rank = std::size_t(p * double(v.size() - 1) + 0.5);
    return double(v[std::min(rank, v.size() - 1)]) / 1000.0;
}

struct Row {
    std::string name;
    std::string level = "-";
    std::size_t steps = 0;
    double rate = 0;
    double wait50 = 0, wait99 = 0, hold50 = 0, hold99 = 0;
};

bool Summarise(const ThreadEvents& thread, Row& row) {
    std::vector<std::int64_t> waits, holds, holdStarts;
    std::map<std::string, std::size_t> stepsAtLevel;
    const char* level = nullptr;
    for (const Event& e : thread.events) {
        switch (e.site->role) {
        case Role::Priority: {
            const Arg text = e.site->kind0 == ArgKind::Text ? e.arg0 : e.arg1;
            level = text.Text();
            break;
        }
        case Role::LockWait:
            waits.push_back(e.duration);
            break;
        case Role::LockHold:
            holds.push_back(e.duration);
            holdStarts.push_back(e.start);
            ++stepsAtLevel[level ? level : "-"];
            break;
        case Role::Plain:
            break;
        }
    }
    if (holds.empty())
        return false;
    row.name = thread.name;
    row.steps = holds.size();
    row.level = std::max_element(stepsAtLevel.begin(), stepsAtLevel.end(), [](auto& a, auto& b) {
                    return a.second < b.second;
                })->first;
    const std::int64_t span = holdStarts.back() - holdStarts.front();
    row.rate = span > 0 ? double(holds.size() - 1) * 1e9 / double(span) : 0;
    row.wait50 = PercentileMicros(waits, 0.5);
    row.wait99 = PercentileMicros(waits, 0.99);
    row.hold50 = PercentileMicros(holds, 0.5);
    row.hold99 = PercentileMicros(holds, 0.99);
    return true;
}

} // namespace

std::string StatsTable(const Snapshot& snapshot) {
    std::vector<Row> rows;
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
    for (const Row& r : rows) {
        std::snprintf(line, sizeof line,
                      "%-*.*s  %-*s  %7zu  %8.1f  %7.1f us  %7.1f us  %7.1f us  %7.1f us\n",
                      int(nameWidth), int(nameWidth), r.name.c_str(), int(levelWidth),
                      r.level.c_str(), r.steps, r.rate, r.wait50, r.wait99, r.hold50, r.hold99);
        out += line;
    }
    if (snapshot.dropped > 0) {
        std::snprintf(line, sizeof line, "(%llu older events were dropped)\n",
                      static_cast<unsigned long long>(snapshot.dropped));
        out += line;
    }
    return out;
}

} // namespace trace
