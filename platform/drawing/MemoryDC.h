// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A memory drawing context: draws on the bitmap selected into it. Platform layer only. Used by
// one thread at a time (the one that made it).

#include "platform/drawing/DeviceContext.h"

class GdiObject;

class MemoryDC : public DeviceContext {
public:
    MemoryDC();

    COLORREF GetBkColor() const override { return m_background; }
    COLORREF GetPixel(int x, int y) const override;
    void FillSolidRect(const CRect& rect, COLORREF color) override;
    QImage Read(const QRect& rect) const override;
    void Write(int x, int y, const QImage& image, const QRect& from) override;
    const QImage* OwnPixels() const override;
    MemoryDC* AsMemoryDC() override { return this; }
    // Any thread, no lock: readies the selected bitmap's pixels inside rect for reading.
    void Prefetch(const QRect& rect) const override;

    // Selects a bitmap; the one it replaces, or null when bitmap is null.
    GdiObject* Select(GdiObject* bitmap);

    // The 1 × 1 bitmap every memory context starts with.
    static GdiObject* StockBitmap();

private:
    GdiObject* m_selected;
    const COLORREF m_background = 0xFFFFFF;
};
