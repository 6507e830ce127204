// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A bitmap: a picture that can be selected into a memory context and copied onto a surface.

#include "platform/drawing/CGdiObject.h"

class CDC;
class CResourceModule;

class CBitmap : public CGdiObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Loads bitmap resource id of the program's module; FALSE if it is missing or unreadable.
    // Any thread.
    BOOL LoadBitmap(UINT id);
    // Makes this wrapper hold a new black width × height bitmap in the pixel format of dc (which
    // may be null: every context here has the same format); FALSE for an empty size, on failure
    // or when the wrapper holds an object. Any thread.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Width and height in pixels, 0 × 0 when empty.
    int Width() const;
    int Height() const;
};

// Any thread. The bitmap resource id of module (see AfxFindResourceHandle) as a new bitmap
// object, or null if the module is null, has no such bitmap or its bytes are no readable BMP.
HBITMAP LoadBitmap(const CResourceModule* module, UINT id);
// Any thread. A new black width × height bitmap in the pixel format of hdc (which may be null),
// or null for an empty size or when there is no memory for it.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
