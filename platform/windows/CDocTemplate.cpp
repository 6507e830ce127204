// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CDocTemplate.h"

#include "platform/base/CResourceModule.h"
#include "platform/windows/CDocument.h"
#include "platform/windows/CFrameWnd.h"

// Makes the document and the frame of a template from their runtime classes and cuts fields out of
// the document string. Both creators check the type of a new object before they cast it, and give
// null on failure. The view class is only passed on: CreateNewFrame puts it in the context, and
// the frame creates the view while it loads.
const CRuntimeClass CDocTemplate::runtimeClass{"CDocTemplate", nullptr, &CCmdTarget::runtimeClass};

CDocTemplate::CDocTemplate(UINT idResource, const CRuntimeClass* docClass,
                           const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_nIDResource(idResource), m_pDocClass(docClass), m_pFrameClass(frameClass),
      m_pViewClass(viewClass) {}

BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const {
    const std::string text = AfxLoadString(m_nIDResource).str();
    std::size_t start = 0;
    // Each pass moves start just behind the next newline. For index 2, "A\nB\nC" takes it from 0
    // to 2 to 4 and yields C; in "A\nB" the second search fails, which gives an empty string and
    // FALSE.
    for (int field = 0; field < int(index); ++field) {
        start = text.find('\n', start);
        if (start == std::string::npos) {
            out = CString();
            return FALSE;
        }
        ++start;
    }
    const std::size_t end = text.find('\n', start);
    out = CString(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // A field that is present but empty also gives FALSE.
    return !out.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument() {
    CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
    if (!object || !object->IsKindOf(RuntimeClassOf<CDocument>())) {
        delete object;
        return nullptr;
    }
    auto* doc = static_cast<CDocument*>(object);
    doc->m_pDocTemplate = this;
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc) {
    CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
    if (!object || !object->IsKindOf(RuntimeClassOf<CFrameWnd>())) {
        delete object;
        return nullptr;
    }
    auto* frame = static_cast<CFrameWnd*>(object);
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr; // the frame deleted itself
    return frame;
}
