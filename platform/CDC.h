#pragma once
// A drawing-context wrapper: binds to a device context (HDC) and draws through it. Several
// wrappers may be attached to one shared surface from different threads.

#include "platform/CObject.h"
#include "platform/CRect.h"

class CDC : public CObject {
public:
    CDC() = default;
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

    HDC m_hDC = nullptr;

protected:
    bool m_ownsDC = false; // the context goes with this wrapper (memory contexts)
};

// Any thread. The background colour of the context; white unless changed.
COLORREF GetBkColor(HDC hdc);
// Any thread. The colour of the pixel as last painted; CLR_INVALID outside the drawable area.
COLORREF GetPixel(HDC hdc, int x, int y);
// Any thread. Completes the drawing done so far and hands it to the GUI thread to present.
BOOL GdiFlush();
