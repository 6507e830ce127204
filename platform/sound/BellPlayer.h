// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: the thread that plays the desktop's bell, so that whoever beeps only queues
// the sound. The sound theme's "bell" through libcanberra; where that cannot play, the window
// system's bell, rung on the main thread.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class BellPlayer {
public:
    // Any thread. The process's one player; its thread starts with the first ring.
    static BellPlayer& Instance();

    BellPlayer() = default;
    ~BellPlayer();
    BellPlayer(const BellPlayer&) = delete;
    BellPlayer& operator=(const BellPlayer&) = delete;

    // Any thread, takes m_mutex briefly. Queues one bell; rings while one is still waiting to
    // play add nothing.
    void Ring();

    // Any thread. Rings played so far, and window-system bells rung so far (on the main thread).
    unsigned Played() const { return m_played.load(); }
    unsigned WindowSystemBells() const { return m_windowSystemBells.load(); }

private:
    // The bell thread.
    void Loop();
    // Any thread: the window system's bell, rung on the main thread.
    void RingWindowSystemBell();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false; // guarded by m_mutex
    bool m_stop = false;    // guarded by m_mutex
    std::thread m_thread;   // started under m_mutex
    std::atomic<unsigned> m_played{0};
    std::atomic<unsigned> m_windowSystemBells{0};
};
