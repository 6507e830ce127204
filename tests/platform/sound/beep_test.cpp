// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/Beep.h"
#include "platform/sound/BellPlayer.h"
#include "platform/windows/MainThreadEventLoop.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(MessageBeep, QueuesFromWorkersAndRingsTheWindowSystemBellOnTheMainThread) {
    // No sound server, so the theme's bell cannot play and the window system's bell stands in.
    setenv("PULSE_SERVER", "unix:/nonexistent/skelvor-test", 1);
    EnsureQtApp();
    InstallMainThreadQueue();

    EXPECT_EQ(MessageBeep(1), FALSE);
    constexpr int kThreads = 4;
    constexpr int kRings = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([] {
            for (int k = 0; k < kRings; ++k)
                EXPECT_EQ(MessageBeep(0), TRUE);
        });
    }
    for (auto& worker : workers)
        worker.join();

    BellPlayer& bell = BellPlayer::Instance();
    // The main thread's events left queued: the window system's bell waits for them.
    ASSERT_TRUE(WaitUntil([&] { return bell.Played() >= 1; }, Events::Leave));
    // Rings that came while one was waiting were folded into it.
    EXPECT_LE(bell.Played(), unsigned(kThreads * kRings));
    // Only the main thread's event loop rings the window system's bell.
    EXPECT_EQ(bell.WindowSystemBells(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return bell.WindowSystemBells() >= 1; }));
}

} // namespace
