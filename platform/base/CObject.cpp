// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/base/CObject.h"

// Answers run-time type questions by walking the chain of base-class records, which ends at
// CObject's null base.
const CRuntimeClass CObject::runtimeClass{"CObject", nullptr, nullptr};

// Compares record addresses, not names; a class counts as derived from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}
