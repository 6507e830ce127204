#pragma once
// What a HDC points to: a surface that drawing operations read and write. Platform layer only.

#include "platform/base/CRect.h"
#include "platform/base/WinTypes.h"

#include <QImage>

class DeviceContext {
public:
    virtual ~DeviceContext() = default;

    // Any thread. Each operation takes only the surface's own buffer lock, for its own length.
    virtual COLORREF GetBkColor() const = 0;
    // The colour as last painted; CLR_INVALID outside the surface.
    virtual COLORREF GetPixel(int x, int y) const = 0;
    virtual void FillSolidRect(const CRect& rect, COLORREF color) = 0;
    // The pixels of rect (clipped to the surface) as RGB32.
    virtual QImage Read(const QRect& rect) const = 0;
    // Writes image with its top-left corner at (x, y), clipped to the surface.
    virtual void Write(int x, int y, const QImage& image) = 0;
    // Hands what was drawn since the last flush on to be shown.
    virtual void Flush() {}
    // Any thread, no lock needed: asks the processor to bring the memory behind rect into its
    // caches, so that drawing there soon after (under a lock) does not wait for it. A hint only.
    virtual void Prefetch(const QRect&) const {}

    static QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
    static COLORREF FromRgb(QRgb p) { return RGB(BYTE(qRed(p)), BYTE(qGreen(p)), BYTE(qBlue(p))); }
};
