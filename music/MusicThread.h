// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The looped three-note phrase and the music thread that plays it on the player it is given.

#include "platform/base/WinTypes.h"

#include <array>
#include <atomic>
#include <functional>

class CMidiPlayer;

// One row of the tune: sent as a Note On at its time, in milliseconds from the start of a cycle.
// Velocity 0 releases the note.
struct TuneEvent {
    DWORD time = 0;
    WORD channel = 0;
    WORD note = 0;
    WORD velocity = 0;
};

inline constexpr std::array<TuneEvent, 7> g_tune{{
    {100, 1, 60, 127},
    {600, 1, 60, 0},
    {1100, 1, 61, 127},
    {1200, 1, 61, 0},
    {2100, 1, 62, 127},
    {2600, 1, 62, 0},
    {3100, 1, 62, 0},
}};

// TRUE while the music thread is to keep playing. Written by the main thread, read by the music
// thread.
extern std::atomic<BOOL> g_bMusicOn;

// Main thread. Sets g_bMusicOn and starts a music thread at normal priority, playing on player
// (silent when null), which must stay open until the thread has ended (WaitForMusicThreads).
void StartMusic(CMidiPlayer* player);
// Main thread. Clears g_bMusicOn; the music thread ends within one poll.
void StopMusic();
// Main thread. Waits up to timeoutMs until every music thread has ended; false if one is left.
bool WaitForMusicThreads(DWORD timeoutMs);

// Where the music thread sorts among the program's threads in the trace and the threads window.
inline constexpr int kMusicSortIndex = 100;

// The music thread's body, no lock: plays the tune on param, the CMidiPlayer that StartMusic was
// given, until g_bMusicOn is cleared.
UINT MusicThreadProc(void* param);

// The clock that the tune is timed by: milliseconds as an unsigned count that wraps; and the
// sleep between its polls.
using TickSource = std::function<DWORD()>;
using PollSleep = std::function<void(DWORD milliseconds)>;
// The tune's poll: it looks at the clock every kTunePollMs.
inline constexpr DWORD kTunePollMs = 10;
// The music thread, no lock. The loop of MusicThreadProc on player (silent when null), timed by
// tickCount and pausing with sleep; returns once g_bMusicOn is cleared.
void PlayTune(CMidiPlayer* player, const TickSource& tickCount, const PollSleep& sleep);
