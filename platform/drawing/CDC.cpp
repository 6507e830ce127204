// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/CDC.h"

#include "platform/drawing/CBitmap.h"
#include "platform/drawing/DeviceContext.h"
#include "platform/drawing/GdiObject.h"
#include "platform/drawing/MemoryDC.h"
#include "platform/drawing/WindowSurface.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

// Connects a wrapper to a device context and forwards the drawing calls to it. A context is either
// borrowed through Attach or made by the wrapper itself, and m_ownsDC records which, so that
// DeleteDC destroys only what the wrapper made. A wrapper must be empty before it takes another
// context. Selection and copying build on the context's own virtual operations, with the free
// functions below serving callers that hold a bare handle.
const CRuntimeClass CDC::runtimeClass{"CDC", nullptr, &CObject::runtimeClass};

CDC::CDC() = default;

// A borrowed context survives this, because DeleteDC returns early unless m_ownsDC is set.
CDC::~CDC() {
    DeleteDC();
}

BOOL CDC::Attach(HDC hdc) {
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

void CDC::Prefetch(int x, int y, int cx, int cy) const {
    if (m_hDC)
        m_hDC->Prefetch(QRect(x, y, cx, cy));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    // The size becomes edges here: x 10 with cx 5 gives a right edge of 15.
    if (m_hDC)
        m_hDC->FillSolidRect(CRect(x, y, x + cx, y + cy), color);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC)
        return FALSE;
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    m_ownsDC = m_hDC != nullptr;
    return m_hDC ? TRUE : FALSE;
}

BOOL CDC::CreatePrivateSurface(int cx, int cy) {
    if (m_hDC)
        return FALSE;
    std::unique_ptr<WindowSurface> surface(new (std::nothrow)
                                               WindowSurface(WindowSurface::Flushed::ByItsOwner));
    if (!surface)
        return FALSE;
    surface->Resize(cx, cy);
    // The wrapper changes only once the surface has its size; m_hDC then merely points at what
    // m_privateSurface owns.
    m_privateSurface = std::move(surface);
    m_hDC = m_privateSurface.get();
    m_ownsDC = true;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC || !m_ownsDC)
        return FALSE;
    // A private surface must go through its unique_ptr; deleting it by handle would leave that
    // pointer dangling.
    if (m_privateSurface)
        m_privateSurface.reset();
    else
        ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_ownsDC = false;
    return TRUE;
}

void CDC::Flush() {
    if (m_hDC)
        m_hDC->Flush();
}

namespace {

// Stands for a selected-out object that no wrapper holds; it never deletes the object. The only
// drawing objects are bitmaps.
class TemporaryBitmap : public CBitmap {
public:
    // Clearing the handle first leaves the base destructor nothing to delete.
    ~TemporaryBitmap() override { m_hObject = nullptr; }
};

// There is one such wrapper per thread, so a second call on the same thread redirects the pointer
// returned by the first.
CBitmap* Temporary(HGDIOBJ object) {
    thread_local TemporaryBitmap temporary;
    temporary.m_hObject = object;
    return &temporary;
}

} // namespace

CGdiObject* CDC::SelectGdiObject(HDC hdc, HGDIOBJ object) {
    MemoryDC* memory = hdc ? hdc->AsMemoryDC() : nullptr;
    if (!memory || !object)
        return nullptr;
    GdiObject* old = memory->Select(object);
    if (!old)
        return nullptr;
    return old->m_owner ? old->m_owner : Temporary(old);
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return SelectGdiObject(m_hDC, object ? object->m_hObject : nullptr);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    // The cast picks the CGdiObject overload; without it this function would call itself without
    // end.
    CGdiObject* old = SelectObject(static_cast<CGdiObject*>(bitmap));
    if (!old)
        return nullptr;
    // What a bitmap replaces is a bitmap too, whatever wrapper holds it.
    return old->IsKindOf(&CBitmap::runtimeClass) ? static_cast<CBitmap*>(old)
                                                 : Temporary(old->m_hObject);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    if (rop != SRCCOPY || !m_hDC || !source || !source->m_hDC || width <= 0 || height <= 0)
        return FALSE;
    const QRect from(xSrc, ySrc, width, height);
    // A memory context's picture is copied straight from where it lies; a shared surface's is
    // read out under its own lock first.
    if (const QImage* pixels = source->m_hDC->OwnPixels()) {
        m_hDC->Write(x, y, *pixels, from);
        return TRUE;
    }
    // Read returns only the part inside the source, so the target moves by what was cut off: with
    // xSrc -3, the first pixel read is source column 0 and lands at x + 3.
    const QImage pixels = source->m_hDC->Read(from);
    // What lies left of or above the source is skipped on the target too.
    m_hDC->Write(x + std::max(0, -xSrc), y + std::max(0, -ySrc), pixels, pixels.rect());
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    return new (std::nothrow) MemoryDC;
}

BOOL DeleteDC(HDC hdc) {
    // Only a context that answers as a memory context is deleted; for others the result is FALSE
    // and they stay as they are.
    MemoryDC* memory = hdc ? hdc->AsMemoryDC() : nullptr;
    if (!memory)
        return FALSE;
    delete memory;
    return TRUE;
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
