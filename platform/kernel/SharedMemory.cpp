// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/SharedMemory.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// Scans the process's memory map for the range holding address and reads its sharing flag; an
// unreadable map or an unmapped address gives false.
bool IsSharedMemory(const void* address) {
    if (!address)
        return false;
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long from = 0;
        unsigned long long to = 0;
        char access[5] = {};
        // The end is exclusive: in "1000-2000 rw-s", 0x1fff matches and 0x2000 does not; the
        // fourth letter is s or p (private).
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, access) == 3 && at >= from &&
            at < to)
            return access[3] == 's';
    }
    return false;
}
