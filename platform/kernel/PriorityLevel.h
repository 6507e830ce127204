// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The seven thread priority levels, each in one row: the framework's value, its name, and how it
// acts on a Linux thread (a nice offset in SCHED_OTHER, or the SCHED_IDLE class).

#include <array>
#include <string_view>

inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_IDLE = -15;

struct PriorityLevel {
    enum class Class { Other, Idle };

    int value = THREAD_PRIORITY_NORMAL;
    const char* name = nullptr; // "THREAD_PRIORITY_LOWEST"
    // From the process's own nice value, in SCHED_OTHER. Five nice steps weigh about three times
    // the CPU share.
    int niceOffset = 0;
    Class schedulingClass = Class::Other;

    // Any thread. The level of value, or null where value is none of the seven.
    static const PriorityLevel* Of(int value);
    // Any thread. The level named exactly (case included) by name, or null.
    static const PriorityLevel* Named(std::string_view name);
};

// Highest first, as the Option dialog lists them.
inline constexpr std::array<PriorityLevel, 7> kPriorityLevels{{
    {THREAD_PRIORITY_TIME_CRITICAL, "THREAD_PRIORITY_TIME_CRITICAL", -15,
     PriorityLevel::Class::Other},
    {THREAD_PRIORITY_HIGHEST, "THREAD_PRIORITY_HIGHEST", -10, PriorityLevel::Class::Other},
    {THREAD_PRIORITY_ABOVE_NORMAL, "THREAD_PRIORITY_ABOVE_NORMAL", -5, PriorityLevel::Class::Other},
    {THREAD_PRIORITY_NORMAL, "THREAD_PRIORITY_NORMAL", 0, PriorityLevel::Class::Other},
    {THREAD_PRIORITY_BELOW_NORMAL, "THREAD_PRIORITY_BELOW_NORMAL", 5, PriorityLevel::Class::Other},
    {THREAD_PRIORITY_LOWEST, "THREAD_PRIORITY_LOWEST", 10, PriorityLevel::Class::Other},
    {THREAD_PRIORITY_IDLE, "THREAD_PRIORITY_IDLE", 0, PriorityLevel::Class::Idle},
}};
