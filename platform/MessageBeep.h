#pragma once
// The window system's beep.

#include "platform/WinTypes.h"

// Any thread, no lock; returns as soon as the sound is queued. Type 0 (the only one taken)
// plays the desktop's standard bell, or the window system's bell where that cannot play.
BOOL MessageBeep(UINT type);
