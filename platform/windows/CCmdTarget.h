// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/base/CObject.h"
#include "platform/windows/MessageMap.h"

class CCmdTarget : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Each class with handlers overrides this to return its own table.
    virtual const MessageMap* GetMessageMap() const;
    // The first entry for the message along this object's table chain, or null.
    const MessageMapEntry* FindEntry(UINT message, UINT code, UINT id) const;
    // Main thread. Offers a command (or control notification) to this target and, in derived
    // classes, to the targets it routes to; TRUE if one handled it.
    virtual BOOL OnCmdMsg(UINT id, UINT code);
};
