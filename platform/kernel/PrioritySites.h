// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What a thread's priority level leaves in the trace, for the summary to read the level each
// thread played at.

#include "platform/trace/Trace.h"

// On the thread whose level was set, whichever thread set it: the level's name and the thread.
inline constexpr trace::Site kPrioritySet{.name = "priority",
                                          .phase = 'i',
                                          .arg0 = "level",
                                          .kind0 = trace::ArgKind::Text,
                                          .kind1 = trace::ArgKind::Thread,
                                          .role = trace::Role::Priority};
// On a thread whose level, set before it started, was refused: the level asked for and the level
// it kept. Recorded by the thread itself as it starts.
inline constexpr trace::Site kPriorityRefused{.name = "priority refused",
                                              .phase = 'i',
                                              .arg0 = "level",
                                              .kind0 = trace::ArgKind::Text,
                                              .arg1 = "kept",
                                              .kind1 = trace::ArgKind::Text,
                                              .role = trace::Role::PriorityRefused};
