// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The Qt side of a CWnd: receives its timers and posted messages on the main thread and hands
// them to the window's WindowProc.

#include "platform/base/WinTypes.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <set>

class CWnd;

class PostedMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    PostedMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    // For a command of the user's input (CWnd::PostInputCommand): it came from input, and the
    // modal window that was up when it did, if any.
    bool m_fromInput = false;
    QPointer<QWidget> m_modalAtInput;
};

class WindowBridge : public QObject {
public:
    explicit WindowBridge(CWnd* wnd) : m_wnd(wnd) {}
    // Main thread.
    void MapTimer(int qtTimer, UINT_PTR id) { m_timerIds[qtTimer] = id; }
    void UnmapTimer(int qtTimer) { m_timerIds.erase(qtTimer); }

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CWnd* m_wnd;
    std::map<int, UINT_PTR> m_timerIds;
    std::set<int> m_heldTimers; // timers with a tick kept back (HeldDelivery.h)
};
