// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/CDataExchange.h"

#include "platform/dialogs/CDialog.h"
#include "platform/windows/CWinApp.h"

#include <climits>
#include <cstdint>

namespace {

// The framework's range messages (the program's resources are Japanese).
constexpr char kParseIntText[] = "整数を入力してください。";
// Takes the minimum first, then the maximum.
constexpr char kRangeIntFormat[] = "%d から %d までの整数を入力してください。";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

BOOL ParseDialogInt(const char* text, int* value, BOOL* overflow) {
    if (overflow)
        *overflow = FALSE;
    const char* p = text ? text : "";
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // A digit must follow the sign directly, so "- 5" is refused, as is an empty or blank text.
    if (*p < '0' || *p > '9')
        return FALSE;
    std::int64_t magnitude = 0;
    bool tooBig = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once the magnitude is too big it stops growing, so a long row of digits cannot overflow
        // 64 bits. The digits are still consumed, so that the check for trailing text works.
        if (!tooBig)
            magnitude = magnitude * 10 + (*p - '0');
        // One more than INT_MAX is let through here because "-2147483648" fits an int; a positive
        // 2147483648 is caught below and becomes 2147483647.
        if (magnitude > std::int64_t(INT_MAX) + 1)
            tooBig = true;
    }
    while (IsBlank(*p))
        ++p;
    if (*p != '\0')
        return FALSE;
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (tooBig || signedValue > INT_MAX || signedValue < INT_MIN) {
        tooBig = true;
        signedValue = negative ? INT_MIN : INT_MAX;
    }
    if (overflow)
        *overflow = tooBig ? TRUE : FALSE;
    *value = int(signedValue);
    // A number out of range still counts as parsed; only overflow tells.
    return TRUE;
}

void CDataExchange::PrepareEditCtrl(int id) {
    m_idLastControl = id;
    m_bEditLastControl = TRUE;
}

void CDataExchange::Fail() {
    // When loading, or before a control is prepared, the focus stays where it is.
    if (m_bSaveAndValidate && m_pDlgWnd && m_idLastControl != 0) {
        // Moving to an edit field selects its text, so the user can type over it.
        if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl))
            m_pDlgWnd->GotoDlgCtrl(control);
    }
    throw Failure{};
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    // Comes first so that Fail, here or in a range check that follows, knows which field to return
    // to.
    pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemInt(id, UINT(value), TRUE);
        return;
    }
    CString text;
    pDX->m_pDlgWnd->GetDlgItemText(id, text);
    int parsed = 0;
    // Overflow is not asked for, so "99999999999" is stored as 2147483647 without a message;
    // refusing it is left to DDV_MinMaxInt.
    if (!ParseDialogInt(text.c_str(), &parsed)) {
        AfxMessageBox(kParseIntText, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    // Fail throws, so a refused text leaves the old value in place.
    value = parsed;
}

// Call it right after DDX_Text for the same field, because Fail goes to the last prepared control.
// Both bounds are allowed values.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue) {
    if (!pDX->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString text;
    text.Format(kRangeIntFormat, minValue, maxValue);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    pDX->Fail();
}
