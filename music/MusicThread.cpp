#include "music/MusicThread.h"

#include "music/CMidiPlayer.h"
#include "music/CMidiPlayerHolder.h"
#include "platform/CWinThread.h"
#include "platform/Kernel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

std::atomic<BOOL> g_bMusicOn{FALSE};

namespace {

constexpr DWORD kPollMs = 10;

// Music threads started and not yet ended: what must be waited for before the device closes.
std::mutex s_threadsMutex;
std::condition_variable s_threadEnded;
int s_threads = 0; // guarded by s_threadsMutex

void ThreadEnded() {
    {
        std::lock_guard lock(s_threadsMutex);
        --s_threads;
    }
    s_threadEnded.notify_all();
}

} // namespace

void StartMusic() {
    g_bMusicOn.store(TRUE);
    {
        std::lock_guard lock(s_threadsMutex);
        ++s_threads;
    }
    if (!AfxBeginThread(MusicThreadProc, nullptr, THREAD_PRIORITY_NORMAL, 0, 0))
        ThreadEnded();
}

void StopMusic() {
    g_bMusicOn.store(FALSE);
}

bool WaitForMusicThreads(DWORD timeoutMs) {
    std::unique_lock lock(s_threadsMutex);
    const auto none = [] { return s_threads == 0; };
    if (timeoutMs == INFINITE) {
        s_threadEnded.wait(lock, none);
        return true;
    }
    return s_threadEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), none);
}

UINT MusicThreadProc(void*) {
    CMidiPlayerHolder* holder = CMidiPlayerHolder::Current();
    PlayTune(holder ? holder->Player() : nullptr, GetTickCount);
    ThreadEnded();
    return 0;
}

void PlayTune(CMidiPlayer* player, TickSource tickCount) {
    const DWORD start = tickCount();
    DWORD next = start + g_tune[0].time;
    DWORD previous = g_tune[0].time;
    std::size_t i = 0;
    while (g_bMusicOn.load()) {
        const DWORD now = tickCount();
        // The signed difference keeps the order right across the counter's wrap.
        if (LONG(now - next) > 0) {
            const TuneEvent& row = g_tune[i];
            if (player)
                player->SendNote(std::int16_t(row.channel), std::int16_t(row.note),
                                 std::int16_t(row.velocity));
            ++i;
            if (i < g_tune.size()) {
                // From the moment of this send: a late send delays the ones after it.
                next = now - previous + g_tune[i].time;
                previous = g_tune[i].time;
            } else {
                i = 0;
                next = now + g_tune[0].time;
                previous = g_tune[0].time;
            }
        }
        Sleep(kPollMs);
    }
}
