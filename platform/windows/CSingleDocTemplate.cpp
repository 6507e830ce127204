// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CSingleDocTemplate.h"

#include "platform/windows/CDocument.h"
#include "platform/windows/CFrameWnd.h"
#include "platform/windows/CWinApp.h"

// Keeps one document, which it owns, and loads later files into that same object. The first
// OpenDocumentFile also creates the frame.
CSingleDocTemplate::~CSingleDocTemplate() {
    delete m_pOnlyDoc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
    bool created = false;
    CFrameWnd* frame = nullptr;
    if (!m_pOnlyDoc) {
        m_pOnlyDoc = CreateNewDocument();
        if (!m_pOnlyDoc)
            return nullptr;
        frame = CreateNewFrame(m_pOnlyDoc);
        if (!frame) {
            delete m_pOnlyDoc;
            m_pOnlyDoc = nullptr;
            return nullptr;
        }
        created = true;
    }
    CDocument* doc = m_pOnlyDoc;
    const BOOL ok = path ? doc->OnOpenDocument(path) : doc->OnNewDocument();
    if (!ok) {
        // Only what this call created is undone; an earlier document keeps its frame.
        if (created) {
            // The frame goes before the document, because a view being destroyed removes itself
            // from its document.
            frame->DestroyWindow();
            delete m_pOnlyDoc;
            m_pOnlyDoc = nullptr;
        }
        return nullptr;
    }
    if (path)
        doc->SetPathName(CString(path));
    if (created) {
        CWinApp* app = AfxGetApp();
        // Set only after success: destroying the main window's frame would ask the event loop to
        // exit.
        if (app && !app->m_pMainWnd)
            app->m_pMainWnd = frame;
        frame->InitialUpdateFrame(doc, makeVisible);
    }
    return doc;
}
