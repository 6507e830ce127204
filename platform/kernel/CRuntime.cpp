// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/CRuntime.h"

namespace {
thread_local unsigned g_state = 1;
}

namespace crt {

int rand() {
    g_state = g_state * 214013u + 2531011u;
    return int((g_state >> 16) & 0x7FFF);
}

void srand(unsigned seed) {
    g_state = seed;
}

} // namespace crt
