// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A Linux thread's scheduling as the tests of the priority levels read it: its policy and nice
// value, with the probes they share.

#include <ostream>

namespace testing_support {

// Aligned as a whole so that std::atomic<Scheduling> is lock-free (no libatomic with clang).
struct alignas(8) Scheduling {
    int policy = -1; // without the reset-on-fork flag that RealtimeKit sets
    int nice = -100;
    bool operator==(const Scheduling&) const = default;
};

void PrintTo(const Scheduling& s, std::ostream* os);

// Thread tid's nice value (the calling thread's tid is trace::CurrentThreadId()).
int NiceOf(long tid);
// Thread tid's policy, without the reset-on-fork flag.
int PolicyOf(long tid);
// Thread tid's policy and nice value.
Scheduling SchedulingOf(long tid);
// Whether this process may raise a thread above its own nice value (tried on a thread of its own).
bool MayRaise();

} // namespace testing_support
