// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A wrapper of a drawing object (HGDIOBJ): owns the object it holds and deletes it when it goes.

#include "platform/base/CObject.h"

class CGdiObject : public CObject {
public:
    CGdiObject() = default;
    ~CGdiObject() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Takes over the object; FALSE (nothing taken) for a null handle or when this wrapper
    // already holds one. Any thread, one thread per wrapper.
    BOOL Attach(HGDIOBJ object);
    // Lets go of the object without deleting it.
    HGDIOBJ Detach();
    // Deletes the object held; FALSE if there was none.
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    HGDIOBJ m_hObject = nullptr;
};

// Any thread. Deletes a drawing object that no wrapper holds.
BOOL DeleteObject(HGDIOBJ object);
