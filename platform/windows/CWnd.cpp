// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CWnd.h"

#include "platform/dialogs/MessageBoxService.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/windows/CFrameWnd.h"
#include "platform/windows/CMenu.h"
#include "platform/windows/HeldDelivery.h"
#include "platform/windows/WindowBridge.h"
#include "platform/trace/Trace.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <set>

namespace {
// Lets work queued from another thread test a CWnd pointer by value, without dereferencing an
// object that may be deleted by then.
std::set<const CWnd*> g_liveWindows;   // windows with a bridge; main thread only
const MSG* g_currentMessage = nullptr; // main thread only
} // namespace

const CRuntimeClass CWnd::runtimeClass{"CWnd", nullptr, &CCmdTarget::runtimeClass};

// The type number is registered on the first call and then stays the same, so the events posted
// here and the test in WindowBridge::event agree.
QEvent::Type PostedMessageEvent::EventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool WindowBridge::event(QEvent* event) {
    if (event->type() == PostedMessageEvent::EventType()) {
        const auto* posted = static_cast<PostedMessageEvent*>(event);
        // Qt deletes the event once it has been handled, and delivery may be held beyond that, so
        // the fields are copied into the closure. The QPointer turns null if the window's bridge
        // is deleted meanwhile, and the message is then dropped.
        DeliverWhenFree([bridge = QPointer<WindowBridge>(this), message = posted->m_message,
                         wParam = posted->m_wParam, lParam = posted->m_lParam,
                         fromInput = posted->m_fromInput, modalAtInput = posted->m_modalAtInput] {
            if (!bridge)
                return;
            if (fromInput) {
                // Example: a menu command is queued with no modal up, then dialog A opens before
                // its turn. A differs from the null recorded at input, so the command is dropped
                // unless its window lies inside A. Had A been up at input already, the command
                // would go through.
                const QWidget* modal = QApplication::activeModalWidget();
                const QWidget* own = bridge->m_wnd->Widget();
                if (modal && modal != modalAtInput && (!own || modal != own->window()))
                    return;
            }
            bridge->m_wnd->SendMessage(message, wParam, lParam);
        });
        return true;
    }
    return QObject::event(event);
}

void WindowBridge::timerEvent(QTimerEvent* event) {
    const int qtTimer = event->timerId();
    // Skips a timer that is no longer mapped, and one whose earlier tick still waits for delivery.
    if (!m_timerIds.count(qtTimer) || m_heldTimers.count(qtTimer))
        return;
    // Ticks that come while delivery is held make one tick, as a timer's do in a queue; a
    // timer killed meanwhile delivers none.
    if (DeliveryHeld())
        m_heldTimers.insert(qtTimer);
    DeliverWhenFree([bridge = QPointer<WindowBridge>(this), qtTimer] {
        if (!bridge)
            return;
        // The mark goes before the handler runs, so that a tick arriving during a nested hold can
        // wait again. The id is looked up afresh because KillTimer may have unmapped it during the
        // wait. Nothing touches the bridge after SendMessage, since the handler may destroy the
        // window.
        bridge->m_heldTimers.erase(qtTimer);
        const auto it = bridge->m_timerIds.find(qtTimer);
        if (it != bridge->m_timerIds.end())
            bridge->m_wnd->SendMessage(WM_TIMER, WPARAM(it->second), 0);
    });
}

CWnd::CWnd() = default;

// Virtual calls made during this teardown reach CWnd's own versions, as the derived part is
// already gone; a derived OnDestroyWindow runs only if DestroyWindow was called earlier.
// PostNcDestroy is not called on this path.
CWnd::~CWnd() {
    if (m_hWnd)
        DestroyTree();
}

// Nested sends form a chain on the stack: each saves the outer message and puts it back on
// leaving, even by an exception. Restore holds only the outer pointer, so a handler may delete
// this window. The MSG is valid only until this call returns.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG current{this, message, wParam, lParam};
    const MSG* const outer = g_currentMessage;
    g_currentMessage = &current;
    struct Restore {
        const MSG* outer;
        ~Restore() { g_currentMessage = outer; }
    } restore{outer};
    return WindowProc(message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() {
    return g_currentMessage;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Pairs with the release store in AttachWidget, so a thread that sees the pointer also sees a
    // fully built bridge.
    WindowBridge* target = m_postTarget.load(std::memory_order_acquire);
    if (!target)
        return FALSE;
    if (IsMainThread()) {
        QCoreApplication::postEvent(target, new PostedMessageEvent(message, wParam, lParam));
        return TRUE;
    }
    // From a worker the message is queued by the main thread itself, into the same event queue,
    // if the window is still there by then.
    return RunOnMainThread([this, message, wParam, lParam] {
        // The set is searched first because this may dangle by now; m_bridge is read only once the
        // window is known to be live.
        if (g_liveWindows.count(this) && m_bridge)
            QCoreApplication::postEvent(m_bridge, new PostedMessageEvent(message, wParam, lParam));
    })
               ? TRUE
               : FALSE;
}

void CWnd::PostInputCommand(WPARAM wParam, LPARAM lParam) {
    if (!m_bridge)
        return;
    auto* event = new PostedMessageEvent(WM_COMMAND, wParam, lParam);
    event->m_fromInput = true;
    // Recorded now so that WindowBridge::event can tell a modal that was up at the input from one
    // that came later.
    event->m_modalAtInput = QApplication::activeModalWidget();
    QCoreApplication::postEvent(m_bridge, event);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        static constexpr trace::Site kCommand = trace::Span("WM_COMMAND", "id");
        const std::int64_t start = trace::SpanStart();
        const BOOL handled = OnCommand(wParam, lParam);
        trace::SpanEnd(kCommand, start, int(LOWORD(wParam)));
        // The result is inverted: 0 means a handler took the command, 1 that none did.
        return handled ? 0 : 1;
    }
    if (message == WM_TIMER) {
        static constexpr trace::Site kTimer = trace::Span("WM_TIMER", "id");
        const std::int64_t start = trace::SpanStart();
        const LRESULT result = Dispatch(message, wParam, lParam);
        trace::SpanEnd(kTimer, start, long(wParam));
        return result;
    }
    return Dispatch(message, wParam, lParam);
}

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        LRESULT result = 0;
        OnNotify(wParam, lParam, &result);
        return result;
    }
    // The map comes before the built-in close, so a WM_CLOSE entry replaces the DestroyWindow call
    // below.
    if (const MessageMapEntry* entry = FindEntry(message, 0, 0))
        return entry->call(*this, wParam, lParam);
    if (message == WM_CLOSE) {
        DestroyWindow();
        return 0;
    }
    return Default();
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The low word is the command id and the high word the notification code: 0x00010064 gives id
    // 100, code 1.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header)
        return FALSE;
    // Matches on both the notification code and the sending control's id. When nothing matches,
    // *result keeps the caller's value, which is 0 from Dispatch.
    const MessageMapEntry* entry = FindEntry(WM_NOTIFY, header->code, UINT(header->idFrom));
    if (!entry)
        return FALSE;
    *result = entry->call(*this, WPARAM(header->idFrom), lParam);
    return TRUE;
}

LRESULT CWnd::Default() {
    return 0;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

void CWnd::AttachWidget(QWidget* widget, CWnd* parent) {
    m_widget = widget;
    m_hWnd = this;
    m_pParent = parent;
    if (parent)
        parent->AddChild(this);
    m_bridge = new WindowBridge(this);
    g_liveWindows.insert(this);
    // Published last: from here on other threads can post to this window.
    m_postTarget.store(m_bridge, std::memory_order_release);
}

void CWnd::AddChild(CWnd* child) {
    m_children.push_back(child);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    DestroyTree();
    // Comes last, and only a literal is returned after it, because the object may no longer exist.
    PostNcDestroy(); // may delete this object
    return TRUE;
}

void CWnd::DestroyTree() {
    // Sent first, while the widget, children and timers still exist for the handler to use.
    SendMessage(WM_DESTROY);
    // Iterates over a copy because each child's DestroyWindow removes that child from m_children.
    for (CWnd* child : std::vector<CWnd*>(m_children))
        child->DestroyWindow();
    m_children.clear();
    if (m_pParent) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (const auto& [id, qtTimer] : m_timers)
        m_bridge->killTimer(qtTimer);
    m_timers.clear();
    // Posted messages still queued for this window go with its bridge.
    m_postTarget.store(nullptr, std::memory_order_release);
    g_liveWindows.erase(this);
    delete m_bridge;
    m_bridge = nullptr;
    OnDestroyWindow();
    // Only a window without a parent disposes of its widget here. deleteLater waits for the event
    // loop, so a widget whose own event led here is not deleted under its running code.
    if (m_widget && !m_pParent) {
        m_widget->hide();
        m_widget->deleteLater();
    }
    m_widget = nullptr;
    // Once this is null, a second DestroyWindow returns FALSE and the destructor skips the
    // teardown.
    m_hWnd = nullptr;
}

void CWnd::SetWindowText(const CString& text) {
    m_text = text;
    // The text is kept for every window, but only a top-level widget shows it as a title.
    if (m_widget && m_widget->isWindow())
        m_widget->setWindowTitle(QString::fromStdString(text.str()));
}

CString CWnd::GetWindowText() const {
    return m_text;
}

void CWnd::GetClientRect(CRect* rect) const {
    *rect = m_widget ? CRect(0, 0, m_widget->width(), m_widget->height()) : CRect();
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
    if (!m_bridge)
        return 0;
    // Setting an id again replaces its timer instead of adding a second one.
    KillTimer(id);
    const int qtTimer = m_bridge->startTimer(int(elapseMs), Qt::PreciseTimer);
    if (qtTimer == 0)
        return 0;
    m_timers[id] = qtTimer;
    // The bridge needs the reverse mapping, from Qt's timer id to ours, to turn a tick into
    // WM_TIMER.
    m_bridge->MapTimer(qtTimer, id);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end() || !m_bridge)
        return FALSE;
    m_bridge->killTimer(it->second);
    m_bridge->UnmapTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

BOOL CWnd::RedrawWindow(const CRect*, void*, UINT flags) {
    if (!m_widget)
        return FALSE;
    // update() queues a paint for later, while repaint() below paints before returning; both cover
    // the whole widget.
    if (flags & RDW_INVALIDATE)
        m_widget->update();
    if (flags & RDW_UPDATENOW)
        m_widget->repaint();
    return TRUE;
}

void CWnd::UpdateWindow() {
    if (m_widget && m_widget->isVisible())
        m_widget->repaint();
}

BOOL CWnd::ShowWindow(int showCommand) {
    if (!m_widget)
        return FALSE;
    const bool wasVisible = m_widget->isVisible();
    m_widget->setVisible(showCommand != SW_HIDE);
    // Reports whether the window was visible before the call, not whether the call succeeded.
    return wasVisible;
}

void CWnd::SetFocus() {
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
}

void CWnd::DragAcceptFiles(BOOL accept) {
    if (m_widget)
        m_widget->setAcceptDrops(accept != FALSE);
}

CFrameWnd* CWnd::GetParentFrame() const {
    // The search starts at the parent, so a frame window gets the frame around it, never itself.
    for (CWnd* w = m_pParent; w; w = w->m_pParent)
        if (w->IsKindOf(RuntimeClassOf<CFrameWnd>()))
            return static_cast<CFrameWnd*>(w);
    return nullptr;
}

CMenu* CWnd::GetMenu() const {
    return nullptr;
}

void CWnd::DrawMenuBar() {
    // The base GetMenu returns null, so this has an effect only in classes that override it.
    if (CMenu* menu = GetMenu())
        menu->Redraw();
}

int CWnd::MessageBox(const CString& text, const char* caption, UINT type) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption ? CString(caption) : CString();
    request.type = type;
    request.owner = this;
    return ShowMessageBox(std::move(request));
}
