// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A document: what a frame and its views show, kept in a file.

#include "platform/base/CString.h"
#include "platform/windows/CCmdTarget.h"

#include <vector>

class CArchive;
class CDocTemplate;
class CView;

class CDocument : public CCmdTarget {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    // Main thread, all of them.
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const char* path);
    virtual BOOL OnSaveDocument(const char* path);
    virtual void DeleteContents() {}
    virtual void Serialize(CArchive& archive);

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const CString& title);
    const CString& GetPathName() const { return m_strPathName; }
    void SetPathName(const CString& path, BOOL addToRecent = TRUE);
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    void AddView(CView* view);
    void RemoveView(CView* view);
    CView* FirstView() const { return m_views.empty() ? nullptr : m_views.front(); }

    // File Save (Ctrl+S): to the document's file, or to one chosen in a save dialog.
    void OnFileSave();
    BOOL DoSave(const char* path);

    CDocTemplate* m_pDocTemplate = nullptr;

private:
    void UpdateFrameTitle();

    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;
};
