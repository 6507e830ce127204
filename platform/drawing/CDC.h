// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A drawing-context wrapper: binds to a device context (HDC) and draws through it. Several
// wrappers may be attached to one shared surface from different threads.

#include "platform/base/CObject.h"
#include "platform/base/CRect.h"

#include <memory>

class CBitmap;
class CGdiObject;

class CDC : public CObject {
public:
    CDC();
    ~CDC() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Any thread. Binds to an existing context without taking it over.
    BOOL Attach(HDC hdc);
    // Any thread. Lets go of the context without closing it.
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }

    // Any thread; the surface's buffer lock is taken inside each call.
    COLORREF GetBkColor() const;
    COLORREF GetPixel(int x, int y) const;
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    // Any thread, no lock needed. A hint that (x, y, cx, cy) is about to be drawn on, or read
    // from a memory context: its memory is brought into the caches now, so the drawing itself
    // does not wait for it.
    void Prefetch(int x, int y, int cx, int cy) const;

    // Any thread. Makes this wrapper hold a new memory context compatible with dc's (dc may be
    // null); the wrapper deletes it. FALSE on failure or when the wrapper holds a context.
    BOOL CreateCompatibleDC(CDC* dc);
    // Any thread. Makes this wrapper hold a surface of its own of cx × cy, drawn on by the same
    // code as a window's shared surface but shown nowhere and flushed only by this wrapper's
    // Flush; the wrapper deletes it. A thread draws there what it is about to draw on the shared
    // surface, with no lock, so that the drawing under its lock finds that code in the caches.
    // FALSE when the wrapper holds a context.
    BOOL CreatePrivateSurface(int cx, int cy);
    // Deletes the memory context or private surface this wrapper made; FALSE if it holds none
    // of its own.
    BOOL DeleteDC();
    // Any thread. Hands what was drawn on this wrapper's context on to be shown, as GdiFlush
    // does for every window's surface; the one flush of a private surface.
    void Flush();
    // Any thread. Selects a bitmap into a memory context: the wrapper of the object it replaces
    // (valid until the next selection on this thread when no wrapper holds it), or null on
    // failure. An empty bitmap, or a context that is no memory context, always fails.
    static CGdiObject* SelectGdiObject(HDC hdc, HGDIOBJ object);
    CGdiObject* SelectObject(CGdiObject* object);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Any thread. Copies width × height pixels from (xSrc, ySrc) of source to (x, y) of this
    // context, clipped to both. Only SRCCOPY (the pixels as they are) is supported.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);

    HDC m_hDC = nullptr;

protected:
    bool m_ownsDC = false; // the context goes with this wrapper (memory contexts)

private:
    std::unique_ptr<DeviceContext> m_privateSurface; // m_hDC, when it is one
};

// Any thread. The background colour of the context; white unless changed.
COLORREF GetBkColor(HDC hdc);
// Any thread. The colour of the pixel as last painted; CLR_INVALID outside the drawable area.
COLORREF GetPixel(HDC hdc, int x, int y);
// Any thread. A new memory context compatible with hdc (which may be null), or null.
HDC CreateCompatibleDC(HDC hdc);
// Any thread. Deletes a memory context made by CreateCompatibleDC.
BOOL DeleteDC(HDC hdc);
// Any thread. Completes the drawing done so far and hands it to the GUI thread to present.
BOOL GdiFlush();
