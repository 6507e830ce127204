// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/DestroyedWindowWatch.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

#include <xcb/xproto.h>

namespace {

class Filter : public QAbstractNativeEventFilter {
public:
    struct Watched {
        QPointer<QWidget> widget;
        std::function<void()> onGone;
    };

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t gone =
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            if (!it->widget) {
                it = m_watched.erase(it);
                continue;
            }
            // Qt destroys a window itself only as the widget goes, or to make a new one: then
            // the widget is gone or has another window by the time the notice comes.
            if (it->widget->internalWinId() == WId(gone)) {
                QTimer::singleShot(0, it->widget, it->onGone);
                it = m_watched.erase(it);
                continue;
            }
            ++it;
        }
        return false;
    }

    std::vector<Watched> m_watched; // main thread only
};

Filter* g_filter = nullptr; // main thread only; lives as long as the application

} // namespace

void WatchForDestroyedWindow(QWidget* widget, std::function<void()> onGone) {
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!g_filter) {
        g_filter = new Filter;
        QCoreApplication::instance()->installNativeEventFilter(g_filter);
    }
    g_filter->m_watched.push_back({widget, std::move(onGone)});
}
