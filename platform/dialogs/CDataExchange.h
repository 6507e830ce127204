// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Data exchange between a dialog's controls and its fields: DoDataExchange runs with a
// CDataExchange that says the direction. A refused field shows the framework's message, gets the
// focus back and stops the exchange (Fail).

#include "platform/base/WinTypes.h"

class CDialog;

class CDataExchange {
public:
    // Thrown by Fail; UpdateData catches it and reports FALSE.
    struct Failure {};

    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // Main thread: names the edit field the next checks are about.
    void PrepareEditCtrl(int id);
    // Main thread: when saving, puts the focus on the last prepared field (its text selected);
    // then leaves the exchange.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

// Edit field id ↔ value as a signed decimal number. When saving, a field that holds no integer
// is refused with "整数を入力してください。"; a number beyond int's range saves as the nearest
// bound so that a range check refuses it.
void DDX_Text(CDataExchange* pDX, int id, int& value);
// When saving: a value outside min..max is refused with
// "<min> から <max> までの整数を入力してください。".
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);

// Parses text the way the dialog's integer fields do: blanks around an optional sign and
// decimal digits. FALSE when it is no number; *overflow says it did not fit an int (value is
// then the nearest bound).
BOOL ParseDialogInt(const char* text, int* value, BOOL* overflow = nullptr);
