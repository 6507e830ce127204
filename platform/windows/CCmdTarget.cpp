// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CCmdTarget.h"

// Runs commands through message tables: OnCmdMsg has FindEntry search the chain that the virtual
// GetMessageMap starts, then calls the entry it finds.
const CRuntimeClass CCmdTarget::runtimeClass{"CCmdTarget", nullptr, &CObject::runtimeClass};

const MessageMap* CCmdTarget::GetMessageMap() const {
    static const MessageMap map{nullptr, {}};
    return &map;
}

// The most derived table comes first, so its entry hides a base class's entry for the same
// command.
const MessageMapEntry* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base)
        for (const MessageMapEntry& e : map->entries)
            if (e.message == message && e.code == code && e.id == id)
                return &e;
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const MessageMapEntry* entry = FindEntry(WM_COMMAND, code, id);
    if (!entry)
        return FALSE;
    entry->call(*this, MAKEWPARAM(WORD(id), WORD(code)), 0);
    return TRUE;
}
