// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The system's beeps.

#include "platform/base/WinTypes.h"

#include <cstdint>

// Any thread, no lock; returns as soon as the sound is queued. Type 0 (the only one taken)
// plays the desktop's standard bell, or the window system's bell (on the main thread) where
// that cannot play.
BOOL MessageBeep(UINT type);
// Beeps asked for so far (for tests and measurements). Any thread.
std::uint64_t MessageBeepCount();
