// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A view: the client window of a frame that shows a document. Its client area is a shared
// drawing surface that any thread may draw on (CClientDC) and the GUI thread presents.

#include "platform/windows/CWnd.h"

class CDC;
class CDocument;
class CCreateContext;
class ViewWidget;

class CView : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnInitialUpdate() {}
    // The view first, then its document.
    BOOL OnCmdMsg(UINT id, UINT code) override;
    // Erasing (RDW_ERASE) fills the whole surface with its background before the call returns.
    BOOL RedrawWindow(const CRect* update = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) override;
    void PostNcDestroy() override { delete this; }

    // Main thread: creates the view's window in the frame; FALSE if OnCreate refused.
    BOOL Create(CWnd* parent, CCreateContext* context);
    // The shared surface of the client area; null before Create. Any thread.
    HDC Surface() const;

    CDocument* m_pDocument = nullptr;

protected:
    void OnDestroyWindow() override;

private:
    friend class ViewWidget;
    ViewWidget* m_view = nullptr;
};
