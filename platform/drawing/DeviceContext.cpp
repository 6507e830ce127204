// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/DeviceContext.h"

#include <cstring>

QRect DeviceContext::CopyPixels(const QImage& source, const QRect& from, QImage& target,
                                QPoint at) {
    const QRect clipped = from & source.rect();
    if (clipped.isEmpty())
        return {};
    if (source.format() != QImage::Format_RGB32 || &source == &target) {
        const QImage rgb = source.copy(clipped).convertToFormat(QImage::Format_RGB32);
        return CopyPixels(rgb, rgb.rect(), target, at + (clipped.topLeft() - from.topLeft()));
    }
    const QPoint origin = at + (clipped.topLeft() - from.topLeft());
    const QRect written = QRect(origin, clipped.size()) & target.rect();
    if (written.isEmpty())
        return {};
    const int sourceLeft = clipped.left() + (written.left() - origin.x());
    const int sourceTop = clipped.top() + (written.top() - origin.y());
    // The row addresses are worked out here: each scanLine() of a target would check again
    // whether its pixels are shared.
    const qsizetype inStride = source.bytesPerLine();
    const qsizetype outStride = target.bytesPerLine();
    const uchar* in =
        source.constBits() + sourceTop * inStride + sourceLeft * qsizetype(sizeof(QRgb));
    uchar* out =
        target.bits() + written.top() * outStride + written.left() * qsizetype(sizeof(QRgb));
    const std::size_t rowBytes = std::size_t(written.width()) * sizeof(QRgb);
    for (int row = 0; row < written.height(); ++row, in += inStride, out += outStride)
        std::memcpy(out, in, rowBytes);
    return written;
}
