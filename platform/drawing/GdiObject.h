// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// What a HGDIOBJ points to: a drawing object that can be selected into a memory context. The
// program's only kind is the bitmap. Platform layer only.

#include <QImage>

class CGdiObject;

class GdiObject {
public:
    explicit GdiObject(QImage image) : m_image(std::move(image)) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    // The pixels as RGB32, converted once when the bitmap was made.
    QImage m_image;
    // The wrapper that holds this object (CGdiObject::Attach), or null. Set and read by the
    // thread that uses the wrapper.
    CGdiObject* m_owner = nullptr;
};
