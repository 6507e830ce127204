// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A window of the framework: messages reach its handlers through its message map. The window
// itself is a Qt widget that the platform layer creates; handlers never see it.

#include "platform/base/CRect.h"
#include "platform/base/CString.h"
#include "platform/windows/CCmdTarget.h"

#include <atomic>
#include <map>

class CFrameWnd;
class CMenu;
class QWidget;
class WindowBridge;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Main thread: dispatches the message to this window now.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Main thread: the message whose handler runs now (the innermost one), or null outside
    // any handler.
    static const MSG* GetCurrentMessage();
    // Any thread, no lock: queues the message for the main thread, which dispatches it like
    // SendMessage. FALSE if the window is gone.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Main thread: queues WM_COMMAND for this window from the user's input (a menu item, a
    // button), so that the input's own handling (and an accessibility action) returns first.
    // Dropped if by its turn a modal dialog or box has come up that is not this window: this
    // window could not have taken the input then.
    void PostInputCommand(WPARAM wParam, LPARAM lParam = 0);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: routes the command through OnCmdMsg.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: the window's own message map.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The default processing of the message being handled.
    LRESULT Default();

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Sends WM_DESTROY to this window and then its children, removes the widgets and calls
    // PostNcDestroy. Main thread.
    BOOL DestroyWindow();
    virtual void PostNcDestroy() {}

    void SetWindowText(const CString& text);
    CString GetWindowText() const;
    void GetClientRect(CRect* rect) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc);
    BOOL KillTimer(UINT_PTR id);
    virtual BOOL RedrawWindow(const CRect* update = nullptr, void* region = nullptr,
                              UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void UpdateWindow();
    BOOL ShowWindow(int showCommand);
    void SetFocus();
    void DragAcceptFiles(BOOL accept = TRUE);
    CFrameWnd* GetParentFrame() const;
    virtual CMenu* GetMenu() const;
    void DrawMenuBar();
    // A message box owned by this window; caption null gives the application title.
    int MessageBox(const CString& text, const char* caption = nullptr, UINT type = MB_OK);

    HWND m_hWnd = nullptr; // this object while its window exists

    // Platform layer only.
    QWidget* Widget() const { return m_widget; }
    void AttachWidget(QWidget* widget, CWnd* parent);
    void AddChild(CWnd* child);

protected:
    virtual void OnDestroyWindow() {}

private:
    // WindowProc after the trace's record of commands and timers.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void DestroyTree();

    QWidget* m_widget = nullptr;
    CWnd* m_pParent = nullptr;
    std::vector<CWnd*> m_children;
    WindowBridge* m_bridge = nullptr;
    std::atomic<WindowBridge*> m_postTarget{nullptr}; // read by any thread in PostMessage
    CString m_text;
    std::map<UINT_PTR, int> m_timers; // timer id → Qt timer id
};
