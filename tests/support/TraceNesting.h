// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// How a viewer in JavaScript reads the complete events of a trace file: each one from "ts" to
// "ts" + "dur" in doubles, or, as speedscope does, with the thread's first "ts" taken off first;
// and on each thread as a stack: an event either lies within the one it starts in or begins
// after it has ended.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The first event of traceEvents that overlaps another on its thread without lying within it,
// read either way, as "name [start, end] overlaps name [start, end]"; empty when there is none.
inline std::string NestingFault(const QJsonArray& traceEvents) {
    struct Span {
        double start, end;
        QString name;
    };
    struct Event {
        double ts, dur;
        QString name;
    };
    std::map<qint64, std::vector<Event>> events;
    for (const auto& v : traceEvents) {
        const QJsonObject e = v.toObject();
        if (e["ph"] == "X")
            events[e["tid"].toInteger()].push_back(
                {e["ts"].toDouble(), e["dur"].toDouble(), e["name"].toString()});
    }
    std::map<std::pair<qint64, bool>, std::vector<Span>> threads;
    for (const auto& [tid, list] : events) {
        double first = list.front().ts;
        for (const Event& e : list)
            first = std::min(first, e.ts);
        for (const bool fromFirst : {false, true})
            for (const Event& e : list) {
                const double start = fromFirst ? e.ts - first : e.ts;
                threads[{tid, fromFirst}].push_back({start, start + e.dur, e.name});
            }
    }
    const auto text = [](const Span& s) {
        return s.name.toStdString() + " [" + QString::number(s.start, 'g', 17).toStdString() +
               ", " + QString::number(s.end, 'g', 17).toStdString() + "]";
    };
    for (auto& [thread, spans] : threads) {
        // By start, and of two that start together the longer first: it holds the other.
        std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
            return a.start != b.start ? a.start < b.start : a.end > b.end;
        });
        std::vector<const Span*> open;
        for (const Span& s : spans) {
            while (!open.empty() && open.back()->end <= s.start)
                open.pop_back();
            if (!open.empty() && s.end > open.back()->end)
                return text(s) + " overlaps " + text(*open.back());
            open.push_back(&s);
        }
    }
    return {};
}

} // namespace testing_support
