// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The summary --stats prints: every drawing thread that was started, by game, then the main and
// the music thread.

#include "music/MusicThread.h"
#include "platform/kernel/PrioritySites.h"
#include "platform/kernel/SleepSites.h"
#include "platform/trace/Trace.h"
#include "view/ThreadStats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr trace::Site kWait = trace::Span("wait").As(trace::Role::LockWait);
constexpr trace::Site kHold = trace::Span("hold").As(trace::Role::LockHold);
constexpr trace::Site kTick = trace::Instant("tick", "n");

// A thread started at level at startMs (its level set from the main thread), then its steps: a
// hold every 10 ms from 1 ms on with the given waits and holds (in microseconds), each after a
// sleep that woke late by the step's wait times ten.
trace::ThreadEvents Thread(const char* name, long tid, int sortIndex, const char* level,
                           std::int64_t startMs, const std::vector<int>& waitsUs,
                           const std::vector<int>& holdsUs) {
    trace::ThreadEvents t;
    t.threadId = tid;
    t.name = name;
    t.named = true;
    t.sortIndex = sortIndex;
    const std::int64_t start = startMs * 1'000'000;
    t.events.push_back({&kPrioritySet, start, 0, level, tid});
    for (std::size_t i = 0; i < holdsUs.size(); ++i) {
        const std::int64_t at = start + 1'000'000 + std::int64_t(i) * 10'000'000;
        t.events.push_back({&kSleepWhole, at - 6'000'000, 5'000'000, 5L, double(waitsUs[i] * 10)});
        t.events.push_back({&kWait, at - waitsUs[i] * 1000, waitsUs[i] * 1000, {}, {}});
        t.events.push_back({&kHold, at, holdsUs[i] * 1000, {}, {}});
    }
    return t;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

bool Starts(const std::string& line, const std::string& start) {
    return line.rfind(start, 0) == 0;
}

// Two games, their threads in the snapshot in no useful order: by game, each under its heading,
// the runner first and then the globes as they came, each at the level it was started at; a
// globe that never stepped and one that first stepped after the stop's raise among them.
TEST(ThreadStats, ALineForEveryDrawingThreadStartedByGameThenTheOthers) {
    trace::ThreadEvents runner = Thread("runner", 11, 1, "THREAD_PRIORITY_LOWEST", 0,
                                        {1, 2, 3, 4, 100}, {10, 10, 20, 20, 50});
    // Raised for the stop before its last step.
    runner.events.insert(runner.events.end() - 3,
                         {&kPrioritySet, 39'000'000, 0, "THREAD_PRIORITY_ABOVE_NORMAL", 11L});
    // An idle globe that had no step at all.
    trace::ThreadEvents starved = Thread("globe 2", 13, 3, "THREAD_PRIORITY_IDLE", 30, {}, {});
    starved.events.push_back({&kPrioritySet, 45'000'000, 0, "THREAD_PRIORITY_ABOVE_NORMAL", 13L});
    // A globe whose one step came after the stop's raise.
    trace::ThreadEvents raised = Thread("globe 1", 12, 2, "THREAD_PRIORITY_IDLE", 10, {}, {});
    raised.events.push_back({&kPrioritySet, 44'000'000, 0, "THREAD_PRIORITY_ABOVE_NORMAL", 12L});
    raised.events.push_back({&kHold, 46'000'000, 3000, {}, {}});
    // The second game: a runner and a globe whose level was refused before it started.
    trace::ThreadEvents again =
        Thread("runner", 21, 1, "THREAD_PRIORITY_NORMAL", 1000, {5, 5}, {9, 9});
    trace::ThreadEvents refused =
        Thread("globe 1", 22, 2, "THREAD_PRIORITY_NORMAL", 1500, {0}, {3});
    refused.events.insert(refused.events.begin() + 1,
                          {&kPriorityRefused, 1'500'500'000, 0, "THREAD_PRIORITY_TIME_CRITICAL",
                           "THREAD_PRIORITY_NORMAL"});
    refused.events.erase(refused.events.begin()); // a refused level leaves no level set
    trace::ThreadEvents main;
    main.threadId = 10;
    main.name = "skelvor";
    main.named = true;
    main.events.push_back({&kTick, 0, 0, 1L, {}});
    trace::ThreadEvents music;
    music.threadId = 15;
    music.name = "music";
    music.named = true;
    music.sortIndex = kMusicSortIndex;
    for (int i = 0; i < 3; ++i)
        music.events.push_back({&kSleepWhole, i * 10'000'000, 10'000'000, 10L, 70.0});
    trace::ThreadEvents load;
    load.threadId = 16;
    load.name = "load 1";
    load.named = true;
    load.sortIndex = 1000;
    trace::Snapshot s;
    s.threads = {refused, starved, main, load, again, music, raised, runner};

    const std::string text = ThreadStats::Text(s);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 11u) << text;
    for (const char* column : {"tid", "steps/s", "late p50", "late p99", "hold p99"})
        EXPECT_NE(lines[0].find(column), std::string::npos) << column;
    // The first game from the runner's start to the starved globe's last event.
    EXPECT_EQ(lines[1], "game 1, 0.0 s");
    // 5 steps 10 ms apart: 100 steps per second; the lateness, the waits and the holds by nearest
    // rank.
    const int levelWidth = int(std::strlen("THREAD_PRIORITY_TIME_CRITICAL (refused: NORMAL)"));
    char expected[320];
    std::snprintf(
        expected, sizeof expected,
        "runner   %7d  %-*s  %7d  %8.1f  %7.1f us  %7.1f us  %7.1f us  %7.1f us  %7.1f us  "
        "%7.1f us",
        11, levelWidth, "THREAD_PRIORITY_LOWEST", 5, 100.0, 30.0, 1000.0, 3.0, 100.0, 20.0, 50.0);
    EXPECT_EQ(lines[2], expected);
    EXPECT_TRUE(Starts(lines[3], "globe 1       12  THREAD_PRIORITY_IDLE  ")) << lines[3];
    EXPECT_NE(lines[3].find("  1       0.0"), std::string::npos) << lines[3];
    EXPECT_TRUE(Starts(lines[4], "globe 2       13  THREAD_PRIORITY_IDLE  ")) << lines[4];
    EXPECT_NE(lines[4].find("  0       0.0           -"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "game 2, 0.5 s");
    EXPECT_TRUE(Starts(lines[6], "runner        21  THREAD_PRIORITY_NORMAL  ")) << lines[6];
    EXPECT_TRUE(
        Starts(lines[7], "globe 1       22  THREAD_PRIORITY_TIME_CRITICAL (refused: NORMAL)  "))
        << lines[7];
    // Then the main thread by its system name, and the music thread with its wake-ups.
    EXPECT_EQ(lines[8], "other threads");
    EXPECT_TRUE(Starts(lines[9], "skelvor       10  -  ")) << lines[9];
    EXPECT_TRUE(Starts(lines[10], "music         15  -  ")) << lines[10];
    EXPECT_NE(lines[10].find("   70.0 us     70.0 us"), std::string::npos) << lines[10];

    EXPECT_EQ(ThreadStats::Text(trace::Snapshot{}), "no drawing thread ran\n");
}

} // namespace
