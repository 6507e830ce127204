// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "app/CMainFrame.h"

// Clears FWS_ADDTOTITLE from the creation style before CFrameWnd sees it, and supplies the runtime
// class that builds the frame.
const CRuntimeClass CMainFrame::runtimeClass{"CMainFrame", &CreateObjectOf<CMainFrame>,
                                             &CFrameWnd::runtimeClass};

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style &= ~FWS_ADDTOTITLE;
    return CFrameWnd::PreCreateWindow(cs);
}
