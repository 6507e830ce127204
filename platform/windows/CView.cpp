// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CView.h"

#include "platform/windows/CDocument.h"
#include "platform/windows/CFrameWnd.h"
#include "platform/windows/ViewWidget.h"

// Ties a view to its widget, its drawing surface and its document. Create makes these links and
// OnDestroyWindow undoes them; outside that span Surface returns null.
const CRuntimeClass CView::runtimeClass{"CView", nullptr, &CWnd::runtimeClass};

BOOL CView::OnCmdMsg(UINT id, UINT code) {
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code);
}

BOOL CView::Create(CWnd* parent, CCreateContext* context) {
    CREATESTRUCT cs;
    if (!PreCreateWindow(cs))
        return FALSE;
    m_view = new ViewWidget(this, parent ? parent->Widget() : nullptr);
    AttachWidget(m_view, parent);
    // Linked before WM_CREATE, so that its handler can already use the document.
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    if (parent && parent->Widget())
        m_view->resize(parent->Widget()->size());
    // The surface gets the widget's size before WM_CREATE, so a handler that draws finds it at
    // full size.
    m_view->Surface().Resize(m_view->width(), m_view->height());
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

HDC CView::Surface() const {
    return m_view ? &m_view->Surface() : nullptr;
}

BOOL CView::RedrawWindow(const CRect* update, void* region, UINT flags) {
    if (m_view && (flags & RDW_ERASE))
        m_view->Surface().Erase();
    return CWnd::RedrawWindow(update, region, flags);
}

void CView::OnDestroyWindow() {
    // RemoveView also clears m_pDocument.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    if (m_view) {
        m_view->Detach();
        m_view->hide();
        // Deletion waits for the event loop, since this may run inside one of the widget's own
        // events.
        m_view->deleteLater();
        m_view = nullptr;
    }
}
