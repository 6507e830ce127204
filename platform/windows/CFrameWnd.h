// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A frame window: caption, menu bar, accelerators and one view as its client.

#include "platform/windows/CWnd.h"

#include <memory>

class CDocument;
class CDocTemplate;
class CView;

class CCreateContext {
public:
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Main thread. Creates the frame window with the menu, accelerators and title of the
    // resource, and its view from the context.
    virtual BOOL LoadFrame(UINT idResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* view) { m_pActiveView = view; }
    CMenu* GetMenu() const override { return m_menu.get(); }
    // The view, then the frame, then the application.
    BOOL OnCmdMsg(UINT id, UINT code) override;
    // Rewrites the caption from the document's title when FWS_ADDTOTITLE is set.
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    void PostNcDestroy() override { delete this; }

protected:
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    void OnDestroyWindow() override;

private:
    DWORD m_dwStyle = 0;
    std::unique_ptr<CMenu> m_menu;
    CView* m_pActiveView = nullptr;
    CString m_strTitle;
};
