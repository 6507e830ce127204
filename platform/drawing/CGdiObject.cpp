// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/CGdiObject.h"

#include "platform/drawing/GdiObject.h"

// Links wrapper and drawing object both ways, m_hObject one way and m_owner back; the destructor
// deletes whatever is still attached.
const CRuntimeClass CGdiObject::runtimeClass{"CGdiObject", nullptr, &CObject::runtimeClass};

CGdiObject::~CGdiObject() {
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object || m_hObject)
        return FALSE;
    m_hObject = object;
    object->m_owner = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    if (object && object->m_owner == this)
        object->m_owner = nullptr;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    // Detach clears both links before the object goes; an empty wrapper passes null and gets
    // FALSE.
    return ::DeleteObject(Detach());
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    delete object;
    return TRUE;
}
