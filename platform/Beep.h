#pragma once
// The system's beeps.

#include "platform/WinTypes.h"

#include <cstdint>

// Any thread: sounds the system's default beep (type 0) on the main thread, without waiting.
BOOL MessageBeep(UINT type);
// Beeps asked for so far (for tests and measurements). Any thread.
std::uint64_t MessageBeepCount();
