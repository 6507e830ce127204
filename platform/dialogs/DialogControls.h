// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The widgets of a dialog template's controls, one function for each kind of control, and what
// the dialog asks of a control's kind and text. Main thread.

#include "platform/base/CRect.h"
#include "platform/dialogs/DialogTemplate.h"

#include <QString>

class QWidget;

// Main thread. The widget of the template's control number index, made on parent. pixels is
// the control's place on parent in pixels; a kind whose widget is sized otherwise changes it (a
// combo box's field leaves out its list, an icon takes the icon's size).
QWidget* CreateControlWidget(const DialogTemplate& dialogTemplate, std::size_t index,
                             QWidget* parent, CRect& pixels);

// Whether a control of that kind takes the keyboard focus.
bool TakesFocus(DialogControl::Kind kind);
// The text without its mnemonic marks ("&&" stays as one '&').
QString StripMnemonic(const QString& text);
bool HasMnemonic(const QString& text);
// A template's text for a widget: "\r\n" becomes a line break.
QString DialogText(const CString& text);
