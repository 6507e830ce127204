// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/PriorityLevel.h"

// Both lookups scan kPriorityLevels and return a pointer into that constant table, which the
// caller must not free.
const PriorityLevel* PriorityLevel::Of(int value) {
    for (const PriorityLevel& level : kPriorityLevels)
        if (level.value == value)
            return &level;
    // No rounding to the nearest level: 3, between 2 and 15, ends here.
    return nullptr;
}

const PriorityLevel* PriorityLevel::Named(std::string_view name) {
    for (const PriorityLevel& level : kPriorityLevels)
        if (name == level.name)
            return &level;
    return nullptr;
}
