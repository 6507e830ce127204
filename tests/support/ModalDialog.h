// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Driving modal dialogs in tests: act runs inside the dialog's own loop once it shows, and must
// end it; a dialog still open after a generous deadline is closed so the test fails, not hangs.

#include "platform/base/WinTypes.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class CDialog;

// Runs dialog.DoModal() with act called inside it; returns what DoModal returned.
int RunModal(CDialog& dialog, const std::function<void()>& act);
// Runs start(), which opens a modal dialog, with act(dialog window) called inside it.
void WhileModal(const std::function<void()>& start, const std::function<void(QWidget*)>& act);

// Clicks button as the user does and lets the press, which goes through the message queue,
// reach its handler.
void Press(QAbstractButton* button);

// A control of an open dialog window by its id.
template <class W> W* ControlOf(QWidget* dialog, UINT id) {
    return dialog ? dialog->findChild<W*>(QString::number(id)) : nullptr;
}
