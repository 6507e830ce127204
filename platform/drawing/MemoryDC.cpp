// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/MemoryDC.h"

#include "platform/drawing/GdiObject.h"

#include <algorithm>
#include <utility>

// Implements a drawing context over whichever bitmap is selected into it, reading and changing
// that bitmap's pixels directly. Every context starts on one static black pixel shared by all of
// them, so fills and writes leave it alone, while reads of it report no picture. The context holds
// a bare pointer and never deletes a bitmap, so the selected one must outlive its use here.
GdiObject* MemoryDC::StockBitmap() {
    static GdiObject stock([] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }());
    return &stock;
}

MemoryDC::MemoryDC() : m_selected(StockBitmap()) {}

GdiObject* MemoryDC::Select(GdiObject* bitmap) {
    if (!bitmap)
        return nullptr;
    // The caller gets the earlier bitmap back, so it can select it again when done; a null
    // argument changes nothing.
    return std::exchange(m_selected, bitmap);
}

COLORREF MemoryDC::GetPixel(int x, int y) const {
    const QImage& image = m_selected->m_image;
    if (!image.valid(x, y))
        return CLR_INVALID;
    return FromRgb(image.pixel(x, y));
}

void MemoryDC::FillSolidRect(const CRect& rect, COLORREF color) {
    if (m_selected == StockBitmap())
        return;
    QImage& image = m_selected->m_image;
    const QRect r = QRect(rect.left, rect.top, rect.Width(), rect.Height()) & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // scanLine() detaches pixels still shared with an image that Read handed out, so that
        // image keeps its old contents.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // QRect's right edge is inclusive: left 2 and width 3 give right 4, and the fill ends
        // before 5.
        std::fill(line + r.left(), line + r.right() + 1, ToRgb(color));
    }
}

QImage MemoryDC::Read(const QRect& rect) const {
    // The stock bitmap stands for "no picture": nothing to copy.
    if (m_selected == StockBitmap())
        return QImage();
    const QImage& image = m_selected->m_image;
    const QRect r = rect & image.rect();
    // The whole picture is handed out shared, without copying its pixels.
    return r == image.rect() ? image : image.copy(r);
}

const QImage* MemoryDC::OwnPixels() const {
    // Unlike the result of Read, this points at the live bitmap, so later drawing shows through
    // it.
    return m_selected == StockBitmap() ? nullptr : &m_selected->m_image;
}

void MemoryDC::Prefetch(const QRect& rect) const {
    const QImage& image = m_selected->m_image;
    const QRect r = ClipTo(rect, image.width(), image.height());
    // constBits() never detaches, so hinting leaves the image untouched.
    if (!r.isEmpty())
        PrefetchPixels(reinterpret_cast<std::uintptr_t>(image.constBits()), image.bytesPerLine(), r,
                       Use::Read);
}

void MemoryDC::Write(int x, int y, const QImage& source, const QRect& from) {
    if (m_selected == StockBitmap())
        return;
    CopyPixels(source, from, m_selected->m_image, QPoint(x, y));
}
