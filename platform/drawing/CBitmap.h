#pragma once
// A bitmap: a picture that can be selected into a memory context and copied onto a surface.

#include "platform/drawing/CGdiObject.h"

class CResourceModule;

class CBitmap : public CGdiObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Loads bitmap resource id of the program's module; FALSE if it is missing or unreadable.
    // Any thread.
    BOOL LoadBitmap(UINT id);
    // Width and height in pixels, 0 × 0 when empty.
    int Width() const;
    int Height() const;
    // Any thread, while no other thread changes the bitmap: asks the processor to bring its
    // pixels into the caches, so that copying them soon after (under a lock) does not wait for
    // memory. A hint only.
    void Prefetch() const;
};

// Any thread. The bitmap resource id of module (see AfxFindResourceHandle) as a new bitmap
// object, or null if the module is null, has no such bitmap or its bytes are no readable BMP.
HBITMAP LoadBitmap(const CResourceModule* module, UINT id);
