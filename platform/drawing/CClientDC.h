// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The drawing context of a window's client area: the surface the window shows.

#include "platform/drawing/CDC.h"

class CWnd;

class CClientDC : public CDC {
public:
    // Main thread. For a view, its shared surface; other windows have none.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    CWnd* m_pWnd = nullptr;
};
