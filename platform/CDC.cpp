/*
 * Wraps a device context: the colour getters go through the free functions, which answer
 * CLR_INVALID for a null context, while FillSolidRect then does nothing.
 */
#include "platform/CDC.h"

#include "platform/DeviceContext.h"
#include "platform/WindowSurface.h"

const CRuntimeClass CDC::runtimeClass{"CDC", nullptr, &CObject::runtimeClass};

CDC::~CDC() {
    // Attach and Detach both clear the flag, so a borrowed context outlives the wrapper.
    if (m_ownsDC)
        delete m_hDC;
}

BOOL CDC::Attach(HDC hdc) {
    // A bound wrapper refuses a second context; Detach has to come first.
    if (!hdc || m_hDC)
        return FALSE;
    m_hDC = hdc;
    m_ownsDC = false;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    m_ownsDC = false;
    return hdc;
}

COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hDC);
}

COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    if (m_hDC)
        m_hDC->FillSolidRect(CRect(x, y, x + cx, y + cy), color);
}

COLORREF GetBkColor(HDC hdc) {
    return hdc ? hdc->GetBkColor() : CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    return hdc ? hdc->GetPixel(x, y) : CLR_INVALID;
}

BOOL GdiFlush() {
    WindowSurface::FlushAll();
    return TRUE;
}
