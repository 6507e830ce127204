// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "music/MusicThread.h"

#include "music/CMidiPlayer.h"
#include "platform/kernel/CWinThread.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ThreadName.h"
#include "platform/trace/Trace.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

std::atomic<BOOL> g_bMusicOn{FALSE};

namespace {

extern const trace::Site kNoteOn, kNoteOff; // at the end of the file

// Music threads started and not yet ended: what must be waited for before the device closes.
// Never destroyed, since a music thread nobody waited for may still be ending while the process
// exits.
struct MusicThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0; // guarded by mutex
};

MusicThreads& Threads() {
    static MusicThreads* const threads = new MusicThreads;
    return *threads;
}

// The ending music thread; takes the bookkeeping's mutex.
void ThreadEnded() {
    MusicThreads& threads = Threads();
    std::lock_guard lock(threads.mutex);
    --threads.running;
    threads.ended.notify_all();
}

} // namespace

void StartMusic(CMidiPlayer* player) {
    g_bMusicOn.store(TRUE);
    {
        MusicThreads& threads = Threads();
        std::lock_guard lock(threads.mutex);
        ++threads.running;
    }
    if (!AfxBeginThread(MusicThreadProc, player, THREAD_PRIORITY_NORMAL, 0, 0))
        ThreadEnded();
}

void StopMusic() {
    g_bMusicOn.store(FALSE);
}

bool WaitForMusicThreads(DWORD timeoutMs) {
    MusicThreads& threads = Threads();
    std::unique_lock lock(threads.mutex);
    const auto none = [&threads] { return threads.running == 0; };
    if (timeoutMs == INFINITE) {
        threads.ended.wait(lock, none);
        return true;
    }
    return threads.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), none);
}

UINT MusicThreadProc(void* param) {
    ThreadName::SetCurrent("music", kMusicSortIndex);
    PlayTune(static_cast<CMidiPlayer*>(param), GetTickCount, PacedSleep);
    ThreadEnded();
    return 0;
}

void PlayTune(CMidiPlayer* player, const TickSource& tickCount, const PollSleep& sleep) {
    const DWORD start = tickCount();
    DWORD cycleStart = start;
    DWORD next = start + g_tune[0].time;
    DWORD previous = g_tune[0].time;
    std::size_t i = 0;
    while (g_bMusicOn.load()) {
        const DWORD now = tickCount();
        // The signed difference keeps the order right across the counter's wrap.
        if (LONG(now - next) > 0) {
            const TuneEvent& row = g_tune[i];
            if (player) {
                player->SendNote(std::int16_t(row.channel), std::int16_t(row.note),
                                 std::int16_t(row.velocity));
                trace::Mark(row.velocity ? kNoteOn : kNoteOff, int(row.note),
                            long(LONG(now - cycleStart) - LONG(row.time)));
            }
            ++i;
            if (i < g_tune.size()) {
                // From the moment of this send: a late send delays the ones after it.
                next = now - previous + g_tune[i].time;
                previous = g_tune[i].time;
            } else {
                i = 0;
                cycleStart = now;
                next = now + g_tune[0].time;
                previous = g_tune[0].time;
            }
        }
        sleep(kTunePollMs);
    }
}

namespace {
// Each message sent, with how many milliseconds after its time in the table (from the start of
// its cycle) it went out.
constexpr trace::Site kNoteOn = trace::Instant("MIDI note on", "note", "late_ms");
constexpr trace::Site kNoteOff = trace::Instant("MIDI note off", "note", "late_ms");
} // namespace
