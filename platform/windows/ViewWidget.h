// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The Qt widget of a CView: shows the view's surface and turns Qt's input into window messages.

#include "platform/drawing/WindowSurface.h"
#include "platform/windows/PresentSchedule.h"
#include "platform/windows/ServerScaledPresent.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>

class CView;

class ViewWidget : public QWidget {
public:
    ViewWidget(CView* view, QWidget* parent);
    ~ViewWidget() override;

    WindowSurface& Surface() { return m_surface; }
    // Main thread: the view is going; no more messages reach it.
    void Detach() { m_view = nullptr; }

    // Repaints of all views so far (for measurements). Any thread.
    static std::uint64_t PresentCount() { return s_presents.load(std::memory_order_relaxed); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Main thread: the window's exposes, once a present has left the backing store behind.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SchedulePresent();
    // Main thread, as its event loop goes to sleep.
    void PresentBeforeSleep();
    void Present();
    // Main thread: the frame timer set to the schedule's next present.
    void ArmPresentTimer();
    // Main thread: changed written straight into the window's backing store and flushed to the
    // screen, without a paint event; false where that cannot be done here (the toolkit paints).
    bool PresentOnBackingStore(const QRegion& changed);
    // Main thread: shown presented by the X server at scale, the surface's top left at origin in
    // handle's device pixels; false where the server cannot (the backing store presents).
    bool PresentServerScaled(const QRegion& shown, QWindow* handle, QPoint origin, int scale);
    void TracePresent(std::int64_t start, const QRegion& region) const;
    void PaintSurface(QPaintEvent* event);
    qint64 FrameMs() const;

    CView* m_view;
    WindowSurface m_surface;
    QTimer m_presentTimer;
    PresentSchedule m_schedule;
    QElapsedTimer m_clock; // the schedule's milliseconds
    // The platform's backing store is a plain image that a flush hands to the screen as it is.
    const bool m_plainBackingStore;
    // The backing store's pixels as last looked at, and whether they lie in memory shared with
    // the X server.
    const uchar* m_knownPixels = nullptr;
    bool m_pixelsShared = false;
    // Since the last present that began its paint on the region it painted.
    QElapsedTimer m_sinceFullBegin;
    // Presents blown up by the X server, the window whose exposes are watched for them, and
    // whether the backing store's pixels here lag behind the screen's since.
    ServerScaledPresent m_serverScaled;
    QPointer<QWindow> m_exposeWatched;
    bool m_storeBehind = false;
    static constexpr qint64 kFullBeginMs = 1000;
    static std::atomic<std::uint64_t> s_presents;
};

// The virtual-key code of a Qt key, 0 for none.
UINT VirtualKeyFromQt(int qtKey);
