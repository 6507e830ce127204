// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The pixel buffer behind a view's client area: drawn on by any thread, shown by the GUI thread.
// The buffer lock guards the pixels and the changed region; it is held only inside single
// operations, never across them, and is independent of any lock the program's drawing uses.

#include "platform/drawing/DeviceContext.h"

#include <QRegion>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class QPainter;

class WindowSurface : public DeviceContext {
public:
    // Who flushes the surface: GdiFlush on any thread (a window's surface), or only a call of
    // its own Flush (a thread's private surface, shown nowhere).
    enum class Flushed { ByGdiFlush, ByItsOwner };

    // The thread that owns the surface (the main thread for a window's).
    explicit WindowSurface(Flushed flushed = Flushed::ByGdiFlush);
    ~WindowSurface() override;

    // Any thread.
    COLORREF GetBkColor() const override { return m_background; }
    COLORREF GetPixel(int x, int y) const override;
    void FillSolidRect(const CRect& rect, COLORREF color) override;
    QImage Read(const QRect& rect) const override;
    void Write(int x, int y, const QImage& image, const QRect& from) override;
    void Prefetch(const QRect& rect) const override;
    void Flush() override;

    // The owner's thread: a new size erases the whole surface to the background, as a window is
    // erased when its size changes; the threads draw their pictures again at their next step. The
    // same size changes nothing.
    void Resize(int width, int height);
    // Main thread: the whole surface erased to the background.
    void Erase();
    QSize Size() const;
    // Main thread: called when changes wait to be presented and no present is under way, on the
    // flushing thread once it holds no critical section; it must only queue work for the main
    // thread.
    void SetPresentRequest(std::function<void()> request) { m_presentRequest = std::move(request); }
    // Main thread: the region that flushes changed since the last call. The present stays under
    // way, and flushes ask for none, until EndPresenting.
    QRegion TakeChanged();
    // Main thread, when a present found nothing changed: no present is under way any more, so
    // that the next flush asks for one. False if changes came in meanwhile and the present goes
    // on.
    bool EndPresenting();
    // Main thread: paints the part of the surface inside rect.
    void Paint(QPainter& painter, const QRect& rect);
    // Main thread: writes the part of the surface inside rect straight onto target, an image of
    // 32-bit pixels, each pixel a scale × scale block and the surface's top left at origin;
    // false, and nothing written, where target is no such image or the blocks would not all fit.
    bool PaintOnto(QImage& target, const QRect& rect, QPoint origin, int scale);

    // Flushes every live surface that GdiFlush flushes. Any thread.
    static void FlushAll();

private:
    // Rectangles changed since the last TakeChanged: a fixed list, so that marking one never
    // allocates; past its end the last one grows to cover the rest.
    static constexpr std::size_t kChangedRects = 32;
    // Small fills since the last flush, each with the pixels it found, so that a flush can tell
    // whether they changed anything (a dot erased and painted again in its place does not).
    // Larger fills, and those past the list, count as changes at once.
    static constexpr std::size_t kKeptFills = 4;
    static constexpr std::size_t kKeptPixels = 64;
    struct KeptFill {
        QRect rect;
        std::size_t first = 0; // where its pixels start in m_kept
    };
    // What Paint copies out under the buffer lock at a time: a microsecond or two.
    static constexpr std::size_t kPaintBandBytes = 16 * 1024;

    // Main thread: how many rows of width pixels Paint copies out at a time, m_paintBand made
    // big enough for them.
    int PaintBandRows(int width);
    // Main thread: band's pixels copied into m_paintBand under the buffer lock; where they lie
    // there, empty if band is off the surface.
    QRect CopyOutBand(const QRect& band);
    // Main thread: the pixels of from in m_paintBand onto target at, each a scale × scale block;
    // the caller has made sure that they all fit (PaintOnto).
    void BlowUp(const QRect& from, QImage& target, QPoint at, int scale);
    // With m_bufferMutex held: row y of the pixels, and rect clipped to them, from the record
    // of where they lie, with no call into the toolkit's image.
    QRgb* Line(int y) const;
    QRect Clipped(const QRect& rect) const;
    void MarkChanged(const QRect& rect); // with m_bufferMutex held
    void MarkAllChanged();               // with m_bufferMutex held
    // With m_bufferMutex held, before rect is filled: keeps its pixels, or marks it changed.
    void KeepBeforeFill(const QRect& rect);
    // With m_bufferMutex held: marks the kept fills whose pixels differ from those they found.
    void MarkChangedFills();
    static void RequestPresent(void* surface);

    mutable std::mutex m_bufferMutex;
    QImage m_image;                               // guarded by m_bufferMutex
    std::array<QRect, kChangedRects> m_changed;   // guarded by m_bufferMutex
    std::size_t m_changedCount = 0;               // guarded by m_bufferMutex
    bool m_hasUnflushed = false;                  // guarded by m_bufferMutex
    std::array<KeptFill, kKeptFills> m_keptFills; // guarded by m_bufferMutex
    std::size_t m_keptFillCount = 0;              // guarded by m_bufferMutex
    std::array<QRgb, kKeptPixels> m_kept{};       // guarded by m_bufferMutex
    std::size_t m_keptCount = 0;                  // guarded by m_bufferMutex
    const COLORREF m_background = 0xFFFFFF;
    std::atomic<bool> m_presentPending{false};
    // Where m_image's pixels lie: read under m_bufferMutex by the drawing, and without it by
    // Prefetch; written under m_bufferMutex whenever m_image gets new pixels (Resize).
    std::atomic<std::uintptr_t> m_pixels{0};
    std::atomic<qsizetype> m_pixelsStride{0};
    std::atomic<int> m_pixelsWidth{0};
    std::atomic<int> m_pixelsHeight{0};
    const Flushed m_flushed;
    std::function<void()> m_presentRequest; // set before any worker draws
    QImage m_paintBand;                     // main thread only: what Paint copied out
    std::vector<QRgb> m_wideRow;            // main thread only: a row of it, widened to blocks
};
