// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/WindowSurface.h"

#include "platform/kernel/Kernel.h"

#include <QPainter>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <utility>

namespace {
std::mutex g_surfacesMutex;

// A list, not a set: GdiFlush walks it in every drawing step, and there are one or two.
std::vector<WindowSurface*> g_surfaces; // guarded by g_surfacesMutex
} // namespace

WindowSurface::WindowSurface(Flushed flushed) : m_flushed(flushed) {
    if (m_flushed != Flushed::ByGdiFlush)
        return;
    std::lock_guard lock(g_surfacesMutex);
    g_surfaces.push_back(this);
}

WindowSurface::~WindowSurface() {
    if (m_flushed != Flushed::ByGdiFlush)
        return;
    std::lock_guard lock(g_surfacesMutex);
    g_surfaces.erase(std::find(g_surfaces.begin(), g_surfaces.end(), this));
}

void WindowSurface::FlushAll() {
    std::lock_guard lock(g_surfacesMutex);
    for (WindowSurface* surface : g_surfaces)
        surface->Flush();
}

QRgb* WindowSurface::Line(int y) const {
    return reinterpret_cast<QRgb*>(
        m_pixels.load(std::memory_order_relaxed) +
        std::uintptr_t(y) * std::uintptr_t(m_pixelsStride.load(std::memory_order_relaxed)));
}

QRect WindowSurface::Clipped(const QRect& rect) const {
    return ClipTo(rect, m_pixelsWidth.load(std::memory_order_relaxed),
                  m_pixelsHeight.load(std::memory_order_relaxed));
}

COLORREF WindowSurface::GetPixel(int x, int y) const {
    std::lock_guard lock(m_bufferMutex);
    if (x < 0 || y < 0 || x >= m_pixelsWidth.load(std::memory_order_relaxed) ||
        y >= m_pixelsHeight.load(std::memory_order_relaxed))
        return CLR_INVALID;
    return FromRgb(Line(y)[x]);
}

void WindowSurface::FillSolidRect(const CRect& rect, COLORREF color) {
    std::lock_guard lock(m_bufferMutex);
    const QRect r = Clipped(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
    if (r.isEmpty())
        return;
    KeepBeforeFill(r);
    const QRgb pixel = ToRgb(color);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* line = Line(y);
        std::fill(line + r.left(), line + r.right() + 1, pixel);
    }
}

QImage WindowSurface::Read(const QRect& rect) const {
    std::lock_guard lock(m_bufferMutex);
    return m_image.copy(rect & m_image.rect());
}

void WindowSurface::Write(int x, int y, const QImage& image, const QRect& from) {
    std::lock_guard lock(m_bufferMutex);
    const QRect target = CopyPixels(image, from,
                                    {reinterpret_cast<uchar*>(Line(0)),
                                     m_pixelsStride.load(std::memory_order_relaxed),
                                     m_pixelsWidth.load(std::memory_order_relaxed),
                                     m_pixelsHeight.load(std::memory_order_relaxed)},
                                    QPoint(x, y));
    if (!target.isEmpty())
        MarkChanged(target);
}

void WindowSurface::Prefetch(const QRect& rect) const {
    // After a thread has slept, the rows' cache lines and page translations are cold; fetching
    // them here keeps that wait out of the caller's drawing lock. The buffer lock is not taken:
    // a drawing step holds it under the drawing lock, and a thread waiting for it there would
    // sleep. Where the pixels lie is read from its own record instead; read stale or torn by a
    // resize, it only sends the hints to the wrong memory, and a prefetch never faults.
    const QRect r = Clipped(rect);
    if (r.isEmpty())
        return;
    PrefetchPixels(m_pixels.load(std::memory_order_relaxed),
                   m_pixelsStride.load(std::memory_order_relaxed), r, Use::Write);
}

void WindowSurface::MarkChanged(const QRect& rect) {
    m_hasUnflushed = true;
    for (std::size_t i = 0; i < m_changedCount; ++i) {
        if (m_changed[i].contains(rect))
            return;
    }
    if (m_changedCount < kChangedRects)
        m_changed[m_changedCount++] = rect;
    else
        m_changed[kChangedRects - 1] |= rect;
}

void WindowSurface::MarkAllChanged() {
    m_changed[0] = m_image.rect();
    m_changedCount = 1;
    m_keptFillCount = 0;
    m_keptCount = 0;
}

void WindowSurface::KeepBeforeFill(const QRect& rect) {
    // Inside a fill kept already, the pixels as of the last flush are known; what this fill
    // finds there is only what an earlier fill of this flush left.
    for (std::size_t i = 0; i < m_keptFillCount; ++i) {
        if (m_keptFills[i].rect.contains(rect))
            return;
    }
    const auto pixels = std::size_t(rect.width()) * std::size_t(rect.height());
    if (m_keptFillCount == kKeptFills || pixels > kKeptPixels - m_keptCount) {
        MarkChanged(rect);
        return;
    }
    m_keptFills[m_keptFillCount++] = {rect, m_keptCount};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = Line(y);
        for (int x = rect.left(); x <= rect.right(); ++x)
            m_kept[m_keptCount++] = line[x];
    }
}

void WindowSurface::MarkChangedFills() {
    // A pixel's first kept fill holds what it was at the last flush, and that fill is marked
    // whenever the pixel differs now; a later fill over it may be marked needlessly, never
    // missed.
    for (std::size_t i = 0; i < m_keptFillCount; ++i) {
        const KeptFill& fill = m_keptFills[i];
        const QRgb* kept = m_kept.data() + fill.first;
        for (int y = fill.rect.top(); y <= fill.rect.bottom(); ++y, kept += fill.rect.width()) {
            const QRgb* line = Line(y) + fill.rect.left();
            bool same = true;
            for (int x = 0; same && x < fill.rect.width(); ++x)
                same = kept[x] == line[x];
            if (!same) {
                MarkChanged(fill.rect);
                break;
            }
        }
    }
    m_keptFillCount = 0;
    m_keptCount = 0;
}

void WindowSurface::RequestPresent(void* surface) {
    const auto& request = static_cast<WindowSurface*>(surface)->m_presentRequest;
    if (request)
        request();
}

void WindowSurface::Flush() {
    {
        std::lock_guard lock(m_bufferMutex);
        MarkChangedFills();
        if (!m_hasUnflushed)
            return;
        m_hasUnflushed = false;
    }
    // One request stands for any number of flushes until the present is over; it wakes the main
    // thread, so it goes out once the flushing thread has left its drawing lock.
    if (!m_presentPending.exchange(true, std::memory_order_acq_rel))
        AfterCriticalSections(&WindowSurface::RequestPresent, this);
}

void WindowSurface::Resize(int width, int height) {
    std::lock_guard lock(m_bufferMutex);
    const QSize size(std::max(width, 0), std::max(height, 0));
    if (!m_image.isNull() && m_image.size() == size)
        return;
    // Nothing of the old picture stays: a picture cut at the old edge would stay cut once the
    // thread that draws it has ended.
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(ToRgb(m_background));
    m_image = std::move(resized);
    // m_image is never shared (what leaves the surface is a copy), so its pixels stay where
    // they are until the next new size, and the drawing writes them there.
    m_pixels.store(reinterpret_cast<std::uintptr_t>(m_image.bits()), std::memory_order_relaxed);
    m_pixelsStride.store(m_image.bytesPerLine(), std::memory_order_relaxed);
    m_pixelsWidth.store(m_image.width(), std::memory_order_relaxed);
    m_pixelsHeight.store(m_image.height(), std::memory_order_relaxed);
    MarkAllChanged();
}

void WindowSurface::Erase() {
    std::lock_guard lock(m_bufferMutex);
    m_image.fill(ToRgb(m_background));
    MarkAllChanged();
}

QSize WindowSurface::Size() const {
    std::lock_guard lock(m_bufferMutex);
    return m_image.size();
}

namespace {

// Whether a and b, which do not overlap, are better shown as the one rectangle that holds both:
// where it has few pixels more than the two together (a dot and the same dot a step on), one
// rectangle fewer to copy out and to hand to the display server costs more than those pixels.
bool JoinsWell(const QRect& a, const QRect& b) {
    constexpr long long kSparePixels = 256;
    const QRect both = a | b;
    const auto area = [](const QRect& r) { return (long long)(r.width()) * r.height(); };
    return area(both) - area(a) - area(b) <= kSparePixels;
}

} // namespace

QRegion WindowSurface::TakeChanged() {
    std::array<QRect, kChangedRects> rects;
    std::size_t count = 0;
    {
        std::lock_guard lock(m_bufferMutex);
        rects = m_changed;
        count = std::exchange(m_changedCount, 0);
    }
    // Rectangles that overlap become the one that holds both (an erase and the picture drawn
    // over it, a picture drawn again in its place), and so do those that lie close together, until
    // none do: each rectangle costs the present a copy and a request of its own, and pixels shown
    // again unchanged show nothing new.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = i + 1; j < count;) {
                if (rects[i].intersects(rects[j]) || JoinsWell(rects[i], rects[j])) {
                    rects[i] |= rects[j];
                    rects[j] = rects[--count];
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
    QRegion region;
    for (std::size_t i = 0; i < count; ++i)
        region += rects[i];
    return region;
}

bool WindowSurface::EndPresenting() {
    m_presentPending.store(false, std::memory_order_release);
    {
        std::lock_guard lock(m_bufferMutex);
        if (m_changedCount == 0)
            return true;
    }
    // A flush came in between and saw the present still under way: take it up again, unless
    // that flush's successor has asked already.
    return m_presentPending.exchange(true, std::memory_order_acq_rel);
}

namespace {

bool IsDirectFormat(const QImage& image) {
    const QImage::Format format = image.format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

int WindowSurface::PaintBandRows(int width) {
    const int rows = std::max(1, int(kPaintBandBytes / (std::size_t(width) * sizeof(QRgb))));
    if (m_paintBand.width() < width || m_paintBand.height() < rows)
        m_paintBand = QImage(std::max(m_paintBand.width(), width),
                             std::max(m_paintBand.height(), rows), QImage::Format_RGB32);
    return rows;
}

QRect WindowSurface::CopyOutBand(const QRect& band) {
    std::lock_guard lock(m_bufferMutex);
    return CopyPixels(m_image, band, m_paintBand, QPoint(0, 0));
}

void WindowSurface::Paint(QPainter& painter, const QRect& rect) {
    // The pixels are copied out under the buffer lock a band at a time and painted with it let
    // go: a drawing step that needs the lock meanwhile waits for one band's copy, never for the
    // toolkit's painting.
    if (rect.isEmpty())
        return;
    const int rows = PaintBandRows(rect.width());
    for (int top = rect.top(); top <= rect.bottom(); top += rows) {
        const QRect band(rect.left(), top, rect.width(), std::min(rows, rect.bottom() + 1 - top));
        const QRect copied = CopyOutBand(band);
        if (!copied.isEmpty())
            painter.drawImage(band.topLeft() + copied.topLeft(), m_paintBand, copied);
    }
}

bool WindowSurface::PaintOnto(QImage& target, const QRect& rect, QPoint origin, int scale) {
    // A band at a time, as Paint copies them out, with no painter: the caller has the pixels
    // and their place.
    if (!IsDirectFormat(target) || scale < 1 || scale > 8)
        return false;
    const QRect shown = rect & QRect(QPoint(0, 0), Size());
    if (shown.isEmpty())
        return true;
    if (!target.rect().contains(QRect(origin + shown.topLeft() * scale, shown.size() * scale)))
        return false;
    const int rows = PaintBandRows(shown.width());
    for (int top = shown.top(); top <= shown.bottom(); top += rows) {
        const QRect band(shown.left(), top, shown.width(),
                         std::min(rows, shown.bottom() + 1 - top));
        const QRect copied = CopyOutBand(band);
        // The surface shrinks only on the main thread, so the band is there whole.
        if (!copied.isEmpty())
            BlowUp(copied, target, origin + (band.topLeft() + copied.topLeft()) * scale, scale);
    }
    return true;
}

namespace {

// Main thread: count pixels from in written onto out, each Scale times over in a row.
template <int Scale> void WidenRow(const QRgb* in, int count, QRgb* out) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, spread over Scale registers of four: a fill of Scale pixels per
    // pixel in a loop of its own costs several times as much.
    if constexpr (Scale == 2 || Scale == 3 || Scale == 4) {
        for (; x + 4 <= count; x += 4, out += 4 * Scale) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            auto* o = reinterpret_cast<__m128i*>(out);
            if constexpr (Scale == 2) {
                _mm_storeu_si128(o, _mm_unpacklo_epi32(v, v));
                _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(v, v));
            } else if constexpr (Scale == 3) {
                _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
                _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
                _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
            } else {
                _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
                _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
                _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
                _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
            }
        }
    }
#endif
    for (; x < count; ++x, out += Scale)
        for (int k = 0; k < Scale; ++k)
            out[k] = in[x];
}

// Main thread: rows of from (count pixels each, fromStride bytes apart) onto to, each pixel a
// Scale x Scale block. A row is widened into wide, where it stays in the cache, and then copied
// onto each of its Scale rows of the target: the target's pixels are cold (another process reads
// them), and a block copy writes whole cache lines of them without reading them first.
template <int Scale>
void WidenRows(const uchar* from, qsizetype fromStride, int count, int rows, uchar* to,
               qsizetype toStride, QRgb* wide) {
    const std::size_t rowBytes = std::size_t(count) * Scale * sizeof(QRgb);
    for (int y = 0; y < rows; ++y, from += fromStride) {
        WidenRow<Scale>(reinterpret_cast<const QRgb*>(from), count, wide);
        for (int copy = 0; copy < Scale; ++copy, to += toStride)
            std::memcpy(to, wide, rowBytes);
    }
}

} // namespace

void WindowSurface::BlowUp(const QRect& from, QImage& target, QPoint at, int scale) {
    const qsizetype stride = target.bytesPerLine();
    uchar* to = target.bits() + qsizetype(at.y()) * stride + qsizetype(at.x()) * 4;
    const uchar* in = m_paintBand.constScanLine(from.top()) + qsizetype(from.left()) * 4;
    const qsizetype inStride = m_paintBand.bytesPerLine();
    const int count = from.width();
    const int rows = from.height();
    if (scale == 1) {
        for (int y = 0; y < rows; ++y, in += inStride, to += stride)
            std::memcpy(to, in, std::size_t(count) * sizeof(QRgb));
        return;
    }
    if (m_wideRow.size() < std::size_t(count) * std::size_t(scale))
        m_wideRow.resize(std::size_t(count) * std::size_t(scale));
    QRgb* wide = m_wideRow.data();
    switch (scale) {
    case 2:
        return WidenRows<2>(in, inStride, count, rows, to, stride, wide);
    case 3:
        return WidenRows<3>(in, inStride, count, rows, to, stride, wide);
    case 4:
        return WidenRows<4>(in, inStride, count, rows, to, stride, wide);
    case 5:
        return WidenRows<5>(in, inStride, count, rows, to, stride, wide);
    case 6:
        return WidenRows<6>(in, inStride, count, rows, to, stride, wide);
    case 7:
        return WidenRows<7>(in, inStride, count, rows, to, stride, wide);
    default:
        return WidenRows<8>(in, inStride, count, rows, to, stride, wide);
    }
}
