// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/ViewWidget.h"

#include "platform/drawing/CDC.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CView.h"
#include "platform/windows/HeldDelivery.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <set>

std::atomic<std::uint64_t> ViewWidget::s_presents{0};

namespace {
std::set<const ViewWidget*> g_liveWidgets; // main thread only
}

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

ViewWidget::ViewWidget(CView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Repeating: while the drawing goes on it fires once a frame, with no restart each time.
    m_presentTimer.setSingleShot(false);
    connect(&m_presentTimer, &QTimer::timeout, this, [this] { Present(); });
    m_sinceLastPresent.start();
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
    return qint64(1000.0 / rate);
}

void ViewWidget::SchedulePresent() {
    if (m_presentTimer.isActive())
        return;
    // At most one repaint per display frame, however many flushes arrive: the first once a
    // frame has passed since the last, the next ones a frame apart.
    m_frameMs = int(FrameMs());
    m_presentTimer.start(int(std::max<qint64>(0, m_frameMs - m_sinceLastPresent.elapsed())));
}

void ViewWidget::Present() {
    const QRegion changed = m_surface.TakeChanged();
    m_sinceLastPresent.restart();
    // While the drawing goes on, the frame timer alone wakes this thread: the drawing threads'
    // flushes ask for nothing until a frame finds no change.
    if (!changed.isEmpty())
        update(changed);
    if (changed.isEmpty() && m_surface.EndPresenting())
        m_presentTimer.stop();
    else if (m_presentTimer.interval() != m_frameMs)
        m_presentTimer.setInterval(m_frameMs);
}

void ViewWidget::paintEvent(QPaintEvent* event) {
    static constexpr trace::Site kPresent = trace::Span("present", "rects", "area");
    const std::int64_t start = trace::SpanStart();
    PaintSurface(event);
    if (trace::On()) {
        long long area = 0;
        for (const QRect& r : event->region())
            area += (long long)(r.width()) * r.height();
        trace::SpanEnd(kPresent, start, int(event->region().rectCount()), area);
    }
}

void ViewWidget::PaintSurface(QPaintEvent* event) {
    s_presents.fetch_add(1, std::memory_order_relaxed);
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
    const LPARAM flags = 1 | (event->isAutoRepeat() ? (LPARAM(1) << 30) : 0);
    DeliverWhenFree([widget = QPointer<ViewWidget>(this), vk, flags] {
        if (widget && widget->m_view)
            widget->m_view->SendMessage(WM_KEYDOWN, vk, flags);
    });
    event->accept();
}
