// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/CComboBox.h"

#include <QComboBox>

// Reads the chosen entry and the entry texts from the Qt combo box behind the window; without such
// a widget both queries answer CB_ERR.
const CRuntimeClass CComboBox::runtimeClass{"CComboBox", nullptr, &CWnd::runtimeClass};

namespace {

QComboBox* Box(const CWnd* wnd) {
    return qobject_cast<QComboBox*>(wnd->Widget());
}

} // namespace

int CComboBox::GetCurSel() const {
    const QComboBox* box = Box(this);
    return box && box->currentIndex() >= 0 ? box->currentIndex() : CB_ERR;
}

int CComboBox::GetLBText(int index, CString& text) const {
    const QComboBox* box = Box(this);
    if (!box || index < 0 || index >= box->count()) {
        text = CString();
        return CB_ERR;
    }
    text = CString(box->itemText(index).toStdString());
    // The length counts UTF-8 bytes, not characters: "あ" gives 3.
    return text.GetLength();
}
