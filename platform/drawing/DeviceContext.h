// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What a HDC points to: a surface that drawing operations read and write. Platform layer only.

#include "platform/base/CRect.h"
#include "platform/base/WinTypes.h"

#include <QImage>

#include <cstdint>

class MemoryDC;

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
    // Writes the part of image inside from (clipped to the image) with its top-left corner at
    // (x, y), clipped to the surface; what the clipping cuts off the left or top of from is cut
    // off on the surface too.
    virtual void Write(int x, int y, const QImage& image, const QRect& from) = 0;
    // The pixels, for reading in place, of a context that only the thread using it draws on;
    // null where reading needs the surface's lock, and where there is no picture.
    virtual const QImage* OwnPixels() const { return nullptr; }
    // This context as a memory context, or null: what a cast would tell, without the search
    // through the type information that a drawing step would pay for under its lock.
    virtual MemoryDC* AsMemoryDC() { return nullptr; }
    // Hands what was drawn since the last flush on to be shown.
    virtual void Flush() {}
    // Any thread, no lock needed: asks the processor to bring the memory behind rect into its
    // caches, so that drawing there soon after (under a lock) does not wait for it. A hint only.
    virtual void Prefetch(const QRect&) const {}

    // Copies the part of source inside from (clipped to source) to target, its top-left corner
    // at at, clipped to target, as Write does; the rectangle of target written, or an empty one.
    // Any format of source; target is RGB32. Row by row, without a temporary image when source is
    // RGB32 and not target itself.
    static QRect CopyPixels(const QImage& source, const QRect& from, QImage& target, QPoint at);
    // The same onto 32-bit pixels that are not an image's own, width × height of them in rows
    // of stride bytes from bits; source is not those pixels.
    struct PixelRows {
        uchar* bits = nullptr;
        qsizetype stride = 0;
        int width = 0;
        int height = 0;
    };
    static QRect CopyPixels(const QImage& source, const QRect& from, const PixelRows& target,
                            QPoint at);
    // Any thread: the prefetch hints for the 32-bit pixels of rect, already clipped, in rows of
    // stride bytes from bits, for a write or a read. A hint never faults, wherever it points.
    enum class Use { Read, Write };
    static void PrefetchPixels(std::uintptr_t bits, qsizetype stride, const QRect& rect, Use use);

    // rect clipped to (0, 0, width, height), empty where they do not meet.
    static QRect ClipTo(const QRect& rect, int width, int height) {
        return rect & QRect(0, 0, width, height);
    }

    static QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
    static COLORREF FromRgb(QRgb p) { return RGB(BYTE(qRed(p)), BYTE(qGreen(p)), BYTE(qBlue(p))); }
};
