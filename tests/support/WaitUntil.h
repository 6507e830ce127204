// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The tests' one wait for a condition, with the one deadline they all share.

#include <chrono>
#include <functional>

// Generous, so that a loaded 2-core machine or a sanitizer build still meets it (the real
// program's start included): a wait whose condition comes true returns at once, and only a
// broken program waits it out.
inline constexpr std::chrono::seconds kWaitDeadline{60};

// Whether the wait handles the calling (main) thread's events meanwhile, as it must for anything
// queued to that thread, or leaves them queued, to show that what is awaited needs none.
enum class Events { Handle, Leave };

// Polls pred every few milliseconds until it holds; false if kWaitDeadline passed first.
bool WaitUntil(const std::function<bool()>& pred, Events events = Events::Handle);
