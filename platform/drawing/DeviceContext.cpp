// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/DeviceContext.h"

#include <cstring>

QRect DeviceContext::CopyPixels(const QImage& source, const QRect& from, QImage& target,
                                QPoint at) {
    if (source.format() != QImage::Format_RGB32 || &source == &target) {
        const QRect clipped = from & source.rect();
        if (clipped.isEmpty())
            return {};
        const QImage rgb = source.copy(clipped).convertToFormat(QImage::Format_RGB32);
        return CopyPixels(rgb, rgb.rect(), target, at + (clipped.topLeft() - from.topLeft()));
    }
    // The row addresses are worked out once: each scanLine() of a target would check again
    // whether its pixels are shared.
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

void DeviceContext::PrefetchPixels(std::uintptr_t bits, qsizetype stride, const QRect& rect,
                                   Use use) {
    constexpr std::uintptr_t kLine = 64;
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        const std::uintptr_t first =
            bits + std::uintptr_t(row) * std::uintptr_t(stride) + std::uintptr_t(rect.left()) * 4;
        const std::uintptr_t last = first + std::uintptr_t(rect.width()) * 4 - 1;
        // The last byte too: a row that starts inside a line may end in one more.
        if (use == Use::Write) {
            for (std::uintptr_t p = first; p <= last; p += kLine)
                __builtin_prefetch(reinterpret_cast<const void*>(p), 1);
            __builtin_prefetch(reinterpret_cast<const void*>(last), 1);
        } else {
            for (std::uintptr_t p = first; p <= last; p += kLine)
                __builtin_prefetch(reinterpret_cast<const void*>(p), 0);
            __builtin_prefetch(reinterpret_cast<const void*>(last), 0);
        }
    }
}
