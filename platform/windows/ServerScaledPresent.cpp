// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/ServerScaledPresent.h"

#include "platform/drawing/WindowSurface.h"

#include <QGuiApplication>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> Owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// What one request of pixels carries at most: the socket takes it in a write or two.
constexpr std::uint32_t kUploadBytes = 256 * 1024;
// A put-image request's own bytes ahead of its pixels.
constexpr std::uint32_t kPutImageHeader = 32;
// The largest coordinate of a request.
constexpr int kMaxCoordinate = 32767;

// The 32-bit format whose pixels are the surface's own (0xAARRGGBB), 0 for none.
std::uint32_t ArgbFormat(const xcb_render_query_pict_formats_reply_t* formats) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        const xcb_render_directformat_t& d = f.direct;
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && d.alpha_shift == 24 &&
            d.alpha_mask == 0xff && d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 &&
            d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff)
            return f.id;
    }
    return 0;
}

// The format of a visual's pictures, 0 for none.
std::uint32_t VisualFormat(const xcb_render_query_pict_formats_reply_t* formats,
                           xcb_visualid_t visual) {
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats); screen.rem;
         xcb_render_pictscreen_next(&screen))
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth))
            for (auto v = xcb_render_pictdepth_visuals_iterator(depth.data); v.rem;
                 xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual)
                    return v.data->format;
    return 0;
}

bool LittleEndian() {
    const std::uint32_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

ServerScaledPresent::~ServerScaledPresent() {
    // The connection is the application's: gone with it.
    if (!m_connection || !qGuiApp)
        return;
    FreeSource();
    FreeWindowPicture();
    xcb_flush(m_connection);
}

bool ServerScaledPresent::Available() {
    if (m_state != State::Unknown)
        return m_state == State::Usable;
    m_state = State::Unusable;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (!render || !render->present)
        return false;
    // Transforms and filters came with RENDER 0.6.
    const auto version = Owned(xcb_render_query_version_reply(
        c, xcb_render_query_version(c, XCB_RENDER_MAJOR_VERSION, XCB_RENDER_MINOR_VERSION),
        nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 6))
        return false;
    const auto formats =
        Owned(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats)
        return false;
    m_sourceFormat = ArgbFormat(formats.get());
    // The pixels go as they lie in memory: the server must read them in the same order.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool sameOrder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == LittleEndian();
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 32)
            m_depth32Bits = it.data->bits_per_pixel;
    m_maxRequestBytes = xcb_get_maximum_request_length(c) * 4;
    if (!m_sourceFormat || !sameOrder || m_depth32Bits != 32 ||
        m_maxRequestBytes < kPutImageHeader + 4 * 1024)
        return false;
    // A server that hands its clients GPU buffers (DRI3) draws on the GPU (glamor, Xwayland).
    static constexpr char kDri3[] = "DRI3";
    const auto dri3 = Owned(
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kDri3 - 1, kDri3), nullptr));
    m_drawsOnGpu = dri3 && dri3->present;
    m_connection = c;
    m_state = State::Usable;
    return true;
}

void ServerScaledPresent::FreeSource() {
    if (!m_pixmap)
        return;
    xcb_render_free_picture(m_connection, m_source);
    xcb_free_gc(m_connection, m_gc);
    xcb_free_pixmap(m_connection, m_pixmap);
    m_pixmap = m_source = m_gc = 0;
    m_size = QSize();
    m_scale = 0;
}

void ServerScaledPresent::FreeWindowPicture() {
    if (!m_windowPicture)
        return;
    // The server frees a window's pictures with the window: one whose window has gone is
    // freed already, and the error that says so is no one's concern.
    xcb_discard_reply(m_connection,
                      xcb_render_free_picture_checked(m_connection, m_windowPicture).sequence);
    m_windowPicture = 0;
    m_window = 0;
}

bool ServerScaledPresent::Prepare(quintptr window, QSize size, int scale) {
    xcb_connection_t* c = m_connection;
    if (window != m_window || !m_windowPicture) {
        FreeWindowPicture();
        const auto attributes = Owned(xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr));
        if (!attributes)
            return false;
        const auto formats = Owned(
            xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
        const std::uint32_t format = formats ? VisualFormat(formats.get(), attributes->visual) : 0;
        if (!format)
            return false;
        const xcb_render_picture_t picture = xcb_generate_id(c);
        if (auto* error =
                xcb_request_check(c, xcb_render_create_picture_checked(
                                         c, picture, xcb_window_t(window), format, 0, nullptr))) {
            std::free(error);
            return false;
        }
        m_windowPicture = picture;
        m_window = window;
    }
    if (size != m_size) {
        FreeSource();
        m_pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, 32, m_pixmap, xcb_window_t(window), std::uint16_t(size.width()),
                          std::uint16_t(size.height()));
        m_gc = xcb_generate_id(c);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c, m_gc, m_pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        m_source = xcb_generate_id(c);
        xcb_render_create_picture(c, m_source, m_pixmap, m_sourceFormat, 0, nullptr);
        // Each window pixel takes the surface pixel it lies in: no smoothing.
        static constexpr char kNearest[] = "nearest";
        xcb_render_set_picture_filter(c, m_source, sizeof kNearest - 1, kNearest, 0, nullptr);
        m_size = size;
    }
    if (scale != m_scale) {
        // From the window's pixels to the surface's: 1/scale, rounded down, which keeps a
        // block's first pixel within its surface pixel up to the largest coordinate.
        const xcb_render_fixed_t inverse = 65536 / scale;
        xcb_render_set_picture_transform(c, m_source, {inverse, 0, 0, 0, inverse, 0, 0, 0, 65536});
        m_scale = scale;
    }
    return true;
}

bool ServerScaledPresent::Upload(WindowSurface& surface, const QRect& rect) {
    const std::uint32_t rowBytes = std::uint32_t(rect.width()) * 4;
    const std::uint32_t perRequest = std::min(kUploadBytes, m_maxRequestBytes) - kPutImageHeader;
    const int rows = std::max(1, int(perRequest / rowBytes));
    for (int top = rect.top(); top <= rect.bottom(); top += rows) {
        const QRect part(rect.left(), top, rect.width(), std::min(rows, rect.bottom() + 1 - top));
        if (m_rows.width() != part.width() || m_rows.height() < part.height())
            m_rows = QImage(part.width(), std::max(rows, part.height()), QImage::Format_RGB32);
        if (!surface.PaintOnto(m_rows, part, -part.topLeft(), 1))
            return false;
        // The server's picture has an alpha channel (its drawing onto the window is fastest
        // so): every pixel is opaque, whatever its top byte held.
        auto* pixels = reinterpret_cast<std::uint32_t*>(m_rows.bits());
        const std::size_t count = std::size_t(part.width()) * std::size_t(part.height());
        for (std::size_t i = 0; i < count; ++i)
            pixels[i] |= 0xff000000u;
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, m_gc,
                      std::uint16_t(part.width()), std::uint16_t(part.height()),
                      std::int16_t(part.left()), std::int16_t(part.top()), 0, 32,
                      rowBytes * std::uint32_t(part.height()), m_rows.constBits());
    }
    return true;
}

bool ServerScaledPresent::Present(WindowSurface& surface, const QRegion& region, quintptr window,
                                  QPoint origin, int scale) {
    if (!Available() || !window || !Pays(scale))
        return false;
    const QSize size = surface.Size();
    if (size.isEmpty() || origin.x() < 0 || origin.y() < 0 ||
        origin.x() + size.width() * scale > kMaxCoordinate ||
        origin.y() + size.height() * scale > kMaxCoordinate)
        return false;
    if (!Prepare(window, size, scale))
        return false;
    const QRect whole(QPoint(0, 0), size);
    for (const QRect& r : region) {
        const QRect shown = r & whole;
        if (shown.isEmpty())
            continue;
        if (!Upload(surface, shown))
            return false;
        // Over, not Src: with an alpha channel in the picture (all opaque), the server's
        // scaled drawing takes its fastest path.
        xcb_render_composite(
            m_connection, XCB_RENDER_PICT_OP_OVER, m_source, XCB_NONE, m_windowPicture,
            std::int16_t(shown.left() * scale), std::int16_t(shown.top() * scale), 0, 0,
            std::int16_t(origin.x() + shown.left() * scale),
            std::int16_t(origin.y() + shown.top() * scale), std::uint16_t(shown.width() * scale),
            std::uint16_t(shown.height() * scale));
    }
    xcb_flush(m_connection);
    return true;
}
