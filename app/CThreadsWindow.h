// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The threads window of --watch: beside the game's window, twice a second, a row for each thread
// that the lesson is about (the runner, each globe, the music thread, the main thread, and the
// busy threads of --load as one), what level it asked for and what the kernel applied, and over
// the last second what that cost it: its CPU use, its wait for a CPU, its steps, how late it
// woke and its lock wait and hold; under the table, what the threads compete for; and a chart of
// how late each drawing thread woke over the last 30 s.
//
// Everything is read on the main thread, from outside the steps: the figures of the steps from
// the trace's rings (only what came since the last refresh), the rest from what Linux counts of
// each thread. No drawing thread waits for it, and no step records anything more for it.

#include "platform/kernel/ThreadSampler.h"
#include "platform/trace/Trace.h"
#include "platform/windows/TableWindow.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class CWnd;

class CThreadsWindow {
public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kChartSamples = 60; // 30 s

    // Main thread, tracing on: the window beside owner's, shown.
    explicit CThreadsWindow(CWnd* owner);

    // Main thread: reads the threads and shows what they did over the last second.
    void Refresh();

private:
    // What the trace told of one thread so far.
    struct Traced {
        std::string name;
        int sortIndex = 0;
        bool named = false;
        std::string level;    // the level it was started at, empty for none
        bool refused = false; // the level was refused: it kept the one it had
        // Of the last second, each with the time it ended: how late its sleeps ended (ms), and
        // how long it waited for and held the lock (µs).
        std::deque<std::pair<std::int64_t, double>> lates, waits, holds;
        bool Quiet() const { return lates.empty() && waits.empty() && holds.empty(); }
    };
    struct ChartLine {
        std::string name;
        std::deque<double> values;
    };

    void Take(std::int64_t now);
    std::vector<CString> Row(const ThreadSample& sample, const Traced* traced, bool drawing,
                             std::int64_t now);
    std::vector<CString> LoadRow(const std::vector<const ThreadSample*>& load) const;
    // The figures over the last second: ran and waited per second of thread sample's.
    bool Rates(long threadId, double& cpuShare, double& waitedMsPerS, bool& counted) const;
    void Chart(const std::vector<long>& drawing, std::int64_t now);

    TableWindow m_window;
    const CString m_refused;
    const CString m_notCounted;
    ThreadSampler m_sampler;
    trace::Reader m_reader;
    std::map<long, Traced> m_traced;
    // The samples of the last moments, oldest first, each with its time; each ascending by
    // thread id.
    std::deque<std::pair<std::int64_t, std::vector<ThreadSample>>> m_samples;
    std::map<long, ChartLine> m_chart;
    std::vector<long> m_ids; // the threads sampled, kept for its room
    // Row's figures of a thread, kept for their room.
    std::vector<double> m_lates, m_waits, m_holds;
    // What the line under the table was made for.
    int m_noteCpus = -1;
    int m_noteBusy = -1;
};
