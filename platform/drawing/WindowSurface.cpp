#include "platform/drawing/WindowSurface.h"

#include "platform/kernel/Kernel.h"

#include <QPainter>

#include <algorithm>
#include <set>
#include <utility>

namespace {
std::mutex g_surfacesMutex;
std::set<WindowSurface*> g_surfaces; // guarded by g_surfacesMutex
} // namespace

WindowSurface::WindowSurface() {
    std::lock_guard lock(g_surfacesMutex);
    g_surfaces.insert(this);
}

WindowSurface::~WindowSurface() {
    std::lock_guard lock(g_surfacesMutex);
    g_surfaces.erase(this);
}

void WindowSurface::FlushAll() {
    std::lock_guard lock(g_surfacesMutex);
    for (WindowSurface* surface : g_surfaces)
        surface->Flush();
}

COLORREF WindowSurface::GetPixel(int x, int y) const {
    std::lock_guard lock(m_bufferMutex);
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return CLR_INVALID;
    return FromRgb(reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]);
}

void WindowSurface::FillSolidRect(const CRect& rect, COLORREF color) {
    std::lock_guard lock(m_bufferMutex);
    const QRect r = QRect(rect.left, rect.top, rect.Width(), rect.Height()) & m_image.rect();
    if (r.isEmpty())
        return;
    const QRgb pixel = ToRgb(color);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, pixel);
    }
    MarkChanged(r);
}

QImage WindowSurface::Read(const QRect& rect) const {
    std::lock_guard lock(m_bufferMutex);
    return m_image.copy(rect & m_image.rect());
}

void WindowSurface::Write(int x, int y, const QImage& image, const QRect& from) {
    std::lock_guard lock(m_bufferMutex);
    const QRect target = CopyPixels(image, from, m_image, QPoint(x, y));
    if (!target.isEmpty())
        MarkChanged(target);
}

void WindowSurface::Prefetch(const QRect& rect) const {
    // After a thread has slept, the rows' cache lines and page translations are cold; fetching
    // them here keeps that wait out of the caller's drawing lock. The buffer lock is held only
    // so that the rows stay the buffer's while the hints go out (a prefetch reads nothing).
    constexpr qsizetype kLine = 64;
    std::lock_guard lock(m_bufferMutex);
    const QRect r = rect & m_image.rect();
    if (r.isEmpty())
        return;
    const uchar* bits = m_image.constBits();
    const qsizetype stride = m_image.bytesPerLine();
    for (int row = r.top(); row <= r.bottom(); ++row) {
        const uchar* first = bits + row * stride + r.left() * qsizetype(sizeof(QRgb));
        const uchar* last = bits + row * stride + (r.right() + 1) * qsizetype(sizeof(QRgb)) - 1;
        for (const uchar* p = first; p <= last; p += kLine)
            __builtin_prefetch(p, 1);
        __builtin_prefetch(last, 1);
    }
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
}

void WindowSurface::RequestPresent(void* surface) {
    const auto& request = static_cast<WindowSurface*>(surface)->m_presentRequest;
    if (request)
        request();
}

void WindowSurface::Flush() {
    {
        std::lock_guard lock(m_bufferMutex);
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
    QImage resized(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    resized.fill(ToRgb(m_background));
    if (!m_image.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, m_image);
    }
    m_image = std::move(resized);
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

QRegion WindowSurface::TakeChanged() {
    std::array<QRect, kChangedRects> rects;
    std::size_t count = 0;
    {
        std::lock_guard lock(m_bufferMutex);
        rects = m_changed;
        count = std::exchange(m_changedCount, 0);
    }
    QRegion changed;
    for (std::size_t i = 0; i < count; ++i)
        changed += rects[i];
    return changed;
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

void WindowSurface::Paint(QPainter& painter, const QRect& rect) const {
    std::lock_guard lock(m_bufferMutex);
    const QRect r = rect & m_image.rect();
    if (!r.isEmpty())
        painter.drawImage(r.topLeft(), m_image, r);
}
