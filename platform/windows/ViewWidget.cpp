// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/ViewWidget.h"

#include "platform/drawing/CDC.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/kernel/SharedMemory.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CView.h"
#include "platform/windows/HeldDelivery.h"

#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <cmath>
#include <set>

std::atomic<std::uint64_t> ViewWidget::s_presents{0};

namespace {
std::set<const ViewWidget*> g_liveWidgets; // main thread only

constexpr trace::Site kPresent = trace::Span("present", "rects", "area");

// Main thread: where the toolkit's backing store is one image that its flush puts on the screen
// (X11 and the off-screen platform; on Wayland it is a chain of buffers that the compositor holds).
bool PlainBackingStore() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen");
}

// Main thread: the pixels of a backing store's paint device, null for a device other than an
// image.
const uchar* BitsOf(const QPaintDevice* device) {
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage*>(device)->constBits();
}
} // namespace

UINT VirtualKeyFromQt(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return UINT('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return UINT('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + UINT(qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Space:
        return 0x20;
    default:
        return 0;
    }
}

ViewWidget::ViewWidget(CView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_plainBackingStore(PlainBackingStore()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Set for each present in turn: the schedule says when the next one is due.
    m_presentTimer.setSingleShot(true);
    connect(&m_presentTimer, &QTimer::timeout, this, [this] { Present(); });
    m_clock.start();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { PresentBeforeSleep(); });
    g_liveWidgets.insert(this);
    // Runs on the flushing thread: only queue the work for the GUI thread.
    m_surface.SetPresentRequest([this] {
        RunOnMainThread([this] {
            if (g_liveWidgets.count(this))
                SchedulePresent();
        });
    });
}

ViewWidget::~ViewWidget() {
    g_liveWidgets.erase(this);
    m_surface.SetPresentRequest({});
}

qint64 ViewWidget::FrameMs() const {
    const QScreen* s = screen();
    const double rate = s && s->refreshRate() > 1.0 ? s->refreshRate() : 60.0;
    // Rounded up, so that the presents never outrun the display: at 60 Hz a present every 17 ms
    // (58.8 a second), where 16 would make 62.5, more than the display shows.
    return qint64(std::ceil(1000.0 / rate));
}

void ViewWidget::SchedulePresent() {
    if (m_schedule.Running())
        return;
    // At most one repaint per display frame, however many flushes arrive: the first once a
    // frame has passed since the last, the next ones a frame apart.
    m_schedule.SetFrame(FrameMs());
    m_schedule.Requested(m_clock.elapsed());
    ArmPresentTimer();
}

void ViewWidget::ArmPresentTimer() {
    m_presentTimer.start(int(std::max<qint64>(0, m_schedule.Due() - m_clock.elapsed())));
}

void ViewWidget::PresentBeforeSleep() {
    // Something else woke the thread (a message, a key's release): a present due within half a
    // frame goes out with it rather than on a wake-up of its own, and the next one comes a frame
    // later.
    if (m_schedule.PresentsBeforeSleep(m_clock.elapsed()))
        Present();
}

void ViewWidget::Present() {
    const qint64 now = m_clock.elapsed();
    const QRegion changed = m_surface.TakeChanged();
    // While the drawing goes on, the frame timer alone wakes this thread: the drawing threads'
    // flushes ask for nothing until a frame finds no change. A frame that found nothing to show
    // leaves the time of the last present as it was: a change that comes once a frame has
    // passed since then is shown in the wake-up that asks for it.
    if (!changed.isEmpty() && !PresentOnBackingStore(changed))
        update(changed);
    const bool ended = changed.isEmpty() && m_surface.EndPresenting();
    m_schedule.Presented(now, !changed.isEmpty(), ended);
    if (ended)
        m_presentTimer.stop();
    else
        ArmPresentTimer();
}

bool ViewWidget::PresentOnBackingStore(const QRegion& changed) {
    // A present through a paint event costs the toolkit's repaint bookkeeping, a painter and a
    // posted event: most of what the main thread did while the threads drew. The surface's pixels
    // are the whole picture of this widget, so they go into the backing store at once, inside a
    // begin and end of a paint as the toolkit's own paints are, and out to the screen in one flush.
    // The view's OnDraw is for the toolkit's paints (an expose, a new size); a present only
    // shows what the threads drew.
    if (!m_plainBackingStore || !isVisible() || !updatesEnabled())
        return false;
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    QBackingStore* store = backingStore();
    if (!handle || !store || !handle->isExposed())
        return false;
    const qreal ratio = handle->devicePixelRatio();
    const int scale = int(ratio);
    if (scale < 1 || ratio != scale)
        return false;
    const std::int64_t start = trace::SpanStart();
    const QRegion visible = visibleRegion();
    const QRegion shown =
        visible.rectCount() == 1 && visible.boundingRect().contains(changed.boundingRect())
            ? changed
            : changed & visible;
    if (shown.isEmpty())
        return true;
    const QPoint offset = mapTo(top, QPoint(0, 0));
    if (scale > 1 && PresentServerScaled(shown, handle, offset * scale, scale)) {
        s_presents.fetch_add(1, std::memory_order_relaxed);
        TracePresent(start, shown);
        return true;
    }
    const QRegion inTop = shown.translated(offset);
    // On X11 with shared memory, the begin of a paint waits for a round trip to the server
    // wherever the region was handed over since the last such wait, so that the server never
    // reads pixels half painted: every third frame or so. Here the next frame's pixels are the
    // only ones written in the meantime, and a frame that the server read half written is
    // followed by the present of the same rectangles whole, a frame later; so the paint begins
    // on no region, and the wait comes once a second, which also keeps the toolkit's record of
    // what it handed over small. Pixels in memory of the process's own (a server without
    // shared memory, the off-screen platform) reach the server only from a region begun.
    const bool quiet = m_pixelsShared && m_knownPixels == BitsOf(store->paintDevice()) &&
                       m_sinceFullBegin.isValid() && m_sinceFullBegin.elapsed() < kFullBeginMs;
    store->beginPaint(quiet ? QRegion() : inTop);
    QPaintDevice* device = store->paintDevice();
    const uchar* bits = BitsOf(device);
    bool painted = bits != nullptr;
    if (painted && quiet && bits != m_knownPixels) {
        // The backing store took new pixels in the begin (a new size or scale): begin again.
        store->endPaint();
        store->beginPaint(inTop);
        device = store->paintDevice();
        bits = BitsOf(device);
        painted = bits != nullptr;
    }
    if (painted) {
        // The image is the backing store's own (not a copy, which would take its pixels away).
        auto* image = static_cast<QImage*>(device);
        painted = image->size() == top->size() * scale;
        for (auto r = shown.begin(); painted && r != shown.end(); ++r)
            painted = m_surface.PaintOnto(*image, *r, offset * scale, scale);
    }
    store->endPaint();
    if (!painted)
        return false;
    store->flush(inTop, handle);
    if (!quiet) {
        m_sinceFullBegin.start();
        if (bits != m_knownPixels) {
            m_knownPixels = bits;
            // The X server's segment of the backing store's pixels.
            m_pixelsShared = QGuiApplication::platformName().startsWith(QLatin1String("xcb")) &&
                             IsSharedMemory(bits);
        }
    }
    s_presents.fetch_add(1, std::memory_order_relaxed);
    TracePresent(start, shown);
    return true;
}

bool ViewWidget::PresentServerScaled(const QRegion& shown, QWindow* handle, QPoint origin,
                                     int scale) {
    // A scaled present written into the backing store writes scale x scale device pixels for
    // each pixel, which the X server then copies again; the server can take the pixels at their
    // own size and blow them up itself (on the GPU, where it has one).
    if (!m_serverScaled.Available() ||
        !m_serverScaled.Present(m_surface, shown, handle->winId(), origin, scale))
        return false;
    // The backing store's pixels here now lag behind the screen's; the toolkit puts them on the
    // screen again where the window is exposed, so an expose paints them anew first.
    if (m_exposeWatched != handle) {
        if (m_exposeWatched)
            m_exposeWatched->removeEventFilter(this);
        m_exposeWatched = handle;
        handle->installEventFilter(this);
    }
    m_storeBehind = true;
    return true;
}

bool ViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_exposeWatched && event->type() == QEvent::Expose && m_storeBehind) {
        // Marked before the window's own handling of the expose, which paints what is marked
        // and then puts the exposed part of the backing store on the screen.
        m_storeBehind = false;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void ViewWidget::TracePresent(std::int64_t start, const QRegion& region) const {
    if (!trace::On())
        return;
    long long area = 0;
    for (const QRect& r : region)
        area += (long long)(r.width()) * r.height();
    trace::SpanEnd(kPresent, start, int(region.rectCount()), area);
}

void ViewWidget::paintEvent(QPaintEvent* event) {
    const std::int64_t start = trace::SpanStart();
    s_presents.fetch_add(1, std::memory_order_relaxed);
    PaintSurface(event);
    TracePresent(start, event->region());
}

void ViewWidget::PaintSurface(QPaintEvent* event) {
    QPainter painter(this);
    // On a HiDPI screen each surface pixel becomes a block of device pixels: no smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& r : event->region())
        m_surface.Paint(painter, r);
    const QSize size = m_surface.Size();
    const QRegion outside = QRegion(rect()) - QRegion(0, 0, size.width(), size.height());
    for (const QRect& r : outside & event->region())
        painter.fillRect(r, Qt::white);
    if (m_view) {
        CDC dc;
        dc.Attach(m_view->Surface());
        m_view->OnDraw(&dc);
        dc.Detach();
    }
}

void ViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_surface.Resize(width(), height());
    if (m_view)
        m_view->SendMessage(WM_SIZE, 0, LPARAM(MAKEWPARAM(WORD(width()), WORD(height()))));
}

void ViewWidget::keyPressEvent(QKeyEvent* event) {
    const UINT vk = VirtualKeyFromQt(event->key());
    if (!m_view || vk == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The key's change comes with a drawing thread's next step: the present waits for it.
    if (m_schedule.Running()) {
        m_schedule.KeyCame(m_clock.elapsed());
        ArmPresentTimer();
    }
    const LPARAM flags = 1 | (event->isAutoRepeat() ? (LPARAM(1) << 30) : 0);
    DeliverWhenFree([widget = QPointer<ViewWidget>(this), vk, flags] {
        if (widget && widget->m_view)
            widget->m_view->SendMessage(WM_KEYDOWN, vk, flags);
    });
    event->accept();
}
