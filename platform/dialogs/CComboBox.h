// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A combo box control of a dialog: a list of strings with one chosen entry, and for the
// drop-down kind an edit part that may hold any text.

#include "platform/windows/CWnd.h"

inline constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }

    // Main thread. The chosen entry's index, CB_ERR when none is chosen.
    int GetCurSel() const;
    // The text of entry index, empty (and CB_ERR returned) when there is none.
    int GetLBText(int index, CString& text) const;
};
