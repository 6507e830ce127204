// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "dialogs/PriorityNames.h"

#include "platform/kernel/PriorityLevel.h"

// Both directions look the level up in PriorityLevel, where null means no match; a value then
// falls back to the normal level's name, a name to current.
CString PriorityName(int value) {
    const PriorityLevel* level = PriorityLevel::Of(value);
    return level ? level->name : PriorityLevel::Of(THREAD_PRIORITY_NORMAL)->name;
}

int PriorityValue(const CString& name, int current) {
    const PriorityLevel* level = PriorityLevel::Named(name.str());
    return level ? level->value : current;
}
