// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/drawing/CClientDC.h"

#include "platform/windows/CView.h"

// Borrows a view's surface and lets go of it at the end; for other windows the context stays
// empty.
CClientDC::CClientDC(CWnd* wnd) : m_pWnd(wnd) {
    if (wnd && wnd->IsKindOf(RuntimeClassOf<CView>()))
        Attach(static_cast<CView*>(wnd)->Surface());
}

CClientDC::~CClientDC() {
    Detach();
}
