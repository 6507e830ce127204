// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What a paced sleep leaves in the trace, for the summaries to read how late each thread woke.

#include "platform/trace/Trace.h"

// The whole of a sleep between steps: the milliseconds asked for, and how many microseconds
// after their end the thread ran again.
inline constexpr trace::Site kSleepWhole{.name = "sleep",
                                         .phase = 'X',
                                         .arg0 = "ms",
                                         .kind0 = trace::ArgKind::Int,
                                         .arg1 = "late_us",
                                         .kind1 = trace::ArgKind::Real,
                                         .role = trace::Role::Sleep};
// A sleep that a stop cut short: no lateness.
inline constexpr trace::Site kSleepCut = trace::Span("sleep", "ms");
