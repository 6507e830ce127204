// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A dialog template: caption, font, size and controls in dialog units, with the dialog's
// initialisation data (the strings its combo boxes start with). Dialog units scale with the
// template font: one horizontal unit is a quarter of its average character width, one vertical
// unit an eighth of its height.

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

#include <map>
#include <vector>

// Window and dialog styles.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
// Control styles.
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;

// The id of a control that no code addresses.
inline constexpr UINT IDC_STATIC = 0xFFFF;

struct DialogControl {
    enum class Kind { Label, GroupBox, Edit, UpDown, ComboBox, PushButton, DefPushButton, Icon };
    Kind kind = Kind::Label;
    UINT id = IDC_STATIC;
    CString text;  // "\r\n" breaks a label's lines; '&' marks the mnemonic
    UINT icon = 0; // Icon: the icon resource shown
    int x = 0;     // position and size in dialog units
    int y = 0;
    int cx = 0;
    int cy = 0; // ComboBox: the height with its list dropped down
    DWORD style = 0;
};

struct DialogTemplate {
    CString caption;
    CString fontFace;
    int fontPoints = 9;
    int cx = 0; // client area in dialog units
    int cy = 0;
    DWORD style = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;
    std::vector<DialogControl> controls; // in tab and creation order
    // Initialisation data: per combo box id, the strings of its list in order.
    std::map<UINT, std::vector<CString>> initData;
};
