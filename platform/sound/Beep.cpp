// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/Beep.h"

#include "platform/sound/BellPlayer.h"

#include <atomic>

namespace {
std::atomic<std::uint64_t> g_beeps{0};
}

BOOL MessageBeep(UINT type) {
    // A refused type is neither counted nor rung.
    if (type != 0)
        return FALSE;
    // Two quick beeps add two here, though Ring may merge them into one bell.
    g_beeps.fetch_add(1, std::memory_order_relaxed);
    BellPlayer::Instance().Ring();
    return TRUE;
}

std::uint64_t MessageBeepCount() {
    return g_beeps.load(std::memory_order_relaxed);
}
