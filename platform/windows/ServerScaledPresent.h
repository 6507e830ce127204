// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A view's presents on an X11 window at a whole scale above one, blown up by the X server: the
// changed pixels go to a picture of the surface's own size on the server, which the RENDER
// extension draws onto the window scaled, without smoothing. Main thread only.

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSize>

#include <cstdint>

class WindowSurface;
struct xcb_connection_t;

class ServerScaledPresent {
public:
    ServerScaledPresent() = default;
    ~ServerScaledPresent();
    ServerScaledPresent(const ServerScaledPresent&) = delete;
    ServerScaledPresent& operator=(const ServerScaledPresent&) = delete;

    // Main thread: whether presents go this way here: the platform is X11 and its server has
    // RENDER with transforms and filters. Asked of the server once.
    bool Available();
    // Main thread: whether the server's scaling costs less than the blocks written by the
    // program and copied by the server: on a server that draws on a GPU (it offers DRI3) at
    // every whole scale, on one that draws on the CPU from scale 3 on (Xvfb's scaled drawing
    // of scale 2 costs it more than its copy of the blocks; bench/README.md).
    bool Pays(int scale) const { return scale >= 3 || (scale == 2 && m_drawsOnGpu); }
    // Main thread: region (the surface's own pixels) of surface shown on window (an X window of
    // the program's connection) with the surface's top left at origin (window pixels), each
    // pixel a scale x scale block; false, and nothing sent, where that cannot be done or does
    // not pay.
    bool Present(WindowSurface& surface, const QRegion& region, quintptr window, QPoint origin,
                 int scale);

private:
    // Main thread: the server's picture of the surface, its size and scale, and the window's
    // picture ready; false where the server has no format for them.
    bool Prepare(quintptr window, QSize size, int scale);
    // Main thread: rect of the surface sent to the server's picture, in requests of at most
    // m_requestRows rows.
    bool Upload(WindowSurface& surface, const QRect& rect);
    void FreeSource();
    void FreeWindowPicture();

    xcb_connection_t* m_connection = nullptr;
    enum class State { Unknown, Usable, Unusable };
    State m_state = State::Unknown;
    std::uint32_t m_sourceFormat = 0; // 32-bit ARGB
    std::uint32_t m_maxRequestBytes = 0;
    std::uint8_t m_depth32Bits = 0; // bits per pixel of a 32-deep image, as the server takes it
    bool m_drawsOnGpu = false;
    // The window's picture, and the window it is on.
    quintptr m_window = 0;
    std::uint32_t m_windowPicture = 0;
    // The surface's picture on the server: a pixmap of its size, and its transform's scale.
    std::uint32_t m_pixmap = 0;
    std::uint32_t m_source = 0;
    std::uint32_t m_gc = 0;
    QSize m_size;
    int m_scale = 0;
    QImage m_rows; // what one upload sends, copied out of the surface
};
