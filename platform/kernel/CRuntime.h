// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The C runtime library's pseudo-random generator as the program was written against: rand
// yields 0 to 32767 (not the 0 to 2147483647 of glibc), the sequence that srand's seed gives
// is the runtime's own linear congruential one, and each thread has its own state, starting
// as if seeded with 1.

namespace crt {

inline constexpr int kRandMax = 0x7FFF; // the largest number rand yields

// Any thread; the calling thread's generator.
int rand();
void srand(unsigned seed);

} // namespace crt
