// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A thread's name where the system's tools see it (top -H, ps -L, htop, gdb and perf read
// /proc/PID/task/TID/comm) and in the trace.

#include <pthread.h>

#include <cstddef>
#include <string>

class ThreadName {
public:
    // The longest name Linux keeps for a thread, in bytes.
    static constexpr std::size_t kSystemLength = 15;

    // Any thread: names the calling thread, in the system and in the trace, where it sorts among
    // the others by sortIndex. Never called on the main thread, which keeps the program's name.
    static void SetCurrent(const std::string& name, int sortIndex);
    // Any thread: names the calling thread in the system only, for a helper thread of a library
    // layer that the trace does not show.
    static void SetCurrentInSystemOnly(const std::string& name);
    // Any thread, while thread (whose system id is threadId) is known not to have ended: names it
    // as SetCurrent does.
    static void Set(pthread_t thread, long threadId, const std::string& name, int sortIndex);
    // name as the system keeps it: its first kSystemLength bytes, without cutting a character.
    static std::string SystemName(const std::string& name);
};
