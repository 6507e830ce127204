// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/DeviceContext.h"

#include <cstring>

QRect DeviceContext::CopyPixels(const QImage& source, const QRect& from, QImage& target,
                                QPoint at) {
    if (&source == &target) {
        // Rows that overlap would be read after they were written: copied out first.
        const QRect clipped = from & source.rect();
        if (clipped.isEmpty())
            return {};
        const QImage copy = source.copy(clipped);
        return CopyPixels(copy, copy.rect(), target, at + (clipped.topLeft() - from.topLeft()));
    }
    // The row addresses are worked out once: each scanLine() of a target would check again
    // whether its pixels are shared. A source of another format is converted there.
    return CopyPixels(source, from,
                      {target.bits(), target.bytesPerLine(), target.width(), target.height()}, at);
}

QRect DeviceContext::CopyPixels(const QImage& source, const QRect& from, const PixelRows& target,
                                QPoint at) {
    const QRect clipped = ClipTo(from, source.width(), source.height());
    if (clipped.isEmpty())
        return {};
    if (source.format() != QImage::Format_RGB32) {
        const QImage rgb = source.copy(clipped).convertToFormat(QImage::Format_RGB32);
        return CopyPixels(rgb, rgb.rect(), target, at + (clipped.topLeft() - from.topLeft()));
    }
    const QPoint origin = at + (clipped.topLeft() - from.topLeft());
    const QRect written = ClipTo(QRect(origin, clipped.size()), target.width, target.height);
    if (written.isEmpty())
        return {};
    const int sourceLeft = clipped.left() + (written.left() - origin.x());
    const int sourceTop = clipped.top() + (written.top() - origin.y());
    const qsizetype inStride = source.bytesPerLine();
    const uchar* in =
        source.constBits() + sourceTop * inStride + sourceLeft * qsizetype(sizeof(QRgb));
    uchar* out =
        target.bits + written.top() * target.stride + written.left() * qsizetype(sizeof(QRgb));
    const std::size_t rowBytes = std::size_t(written.width()) * sizeof(QRgb);
    for (int row = 0; row < written.height(); ++row, in += inStride, out += target.stride)
        std::memcpy(out, in, rowBytes);
    return written;
}

namespace {

// The hints for the rows of rect, for a write (ForWrite 1) or a read (0): a hint's kind is a
// constant of the instruction.
template <int ForWrite>
void PrefetchRows(std::uintptr_t bits, qsizetype stride, const QRect& rect) {
    constexpr std::uintptr_t kLine = 64;
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        const std::uintptr_t first =
            bits + std::uintptr_t(row) * std::uintptr_t(stride) + std::uintptr_t(rect.left()) * 4;
        const std::uintptr_t last = first + std::uintptr_t(rect.width()) * 4 - 1;
        for (std::uintptr_t p = first; p <= last; p += kLine)
            __builtin_prefetch(reinterpret_cast<const void*>(p), ForWrite);
        // The last byte too: a row that starts inside a line may end in one more.
        __builtin_prefetch(reinterpret_cast<const void*>(last), ForWrite);
    }
}

} // namespace

void DeviceContext::PrefetchPixels(std::uintptr_t bits, qsizetype stride, const QRect& rect,
                                   Use use) {
    if (use == Use::Write)
        PrefetchRows<1>(bits, stride, rect);
    else
        PrefetchRows<0>(bits, stride, rect);
}
