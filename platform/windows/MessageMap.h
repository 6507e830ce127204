// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Message maps: per-class tables that route window messages, commands and control notifications
// to handler methods. A class's table names its base class's table; lookup walks from the most
// derived table to the root, each table in its own order.

#include "platform/base/WinTypes.h"

#include <functional>
#include <vector>

class CCmdTarget;

struct MessageMapEntry {
    UINT message = 0; // WM_COMMAND for commands and control notifications, else the message
    UINT code = 0;    // notification code (0 for menu commands and BN_CLICKED)
    UINT id = 0;      // command or control id; 0 for window messages
    std::function<LRESULT(CCmdTarget& target, WPARAM wParam, LPARAM lParam)> call;
};

struct MessageMap {
    const MessageMap* base = nullptr;
    std::vector<MessageMapEntry> entries;
};

// Entry factories, one per handler signature.

template <class T> MessageMapEntry MapCommand(UINT id, void (T::*handler)()) {
    return {WM_COMMAND, 0, id, [handler](CCmdTarget& t, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(t).*handler)();
                return 0;
            }};
}

// A control notification that arrives as WM_COMMAND (BN_CLICKED, CBN_SELCHANGE, EN_CHANGE).
template <class T> MessageMapEntry MapControl(UINT code, UINT id, void (T::*handler)()) {
    return {WM_COMMAND, code, id, [handler](CCmdTarget& t, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(t).*handler)();
                return 0;
            }};
}

// A notification that arrives as WM_NOTIFY with an NMHDR (UDN_DELTAPOS).
template <class T>
MessageMapEntry MapNotify(UINT code, UINT id, void (T::*handler)(NMHDR*, LRESULT*)) {
    return {WM_NOTIFY, code, id, [handler](CCmdTarget& t, WPARAM, LPARAM lParam) -> LRESULT {
                LRESULT result = 0;
                (static_cast<T&>(t).*handler)(reinterpret_cast<NMHDR*>(lParam), &result);
                return result;
            }};
}

template <class T> MessageMapEntry MapCreate(int (T::*handler)(LPCREATESTRUCT)) {
    return {WM_CREATE, 0, 0, [handler](CCmdTarget& t, WPARAM, LPARAM lParam) -> LRESULT {
                return (static_cast<T&>(t).*handler)(reinterpret_cast<LPCREATESTRUCT>(lParam));
            }};
}

template <class T> MessageMapEntry MapDestroy(void (T::*handler)()) {
    return {WM_DESTROY, 0, 0, [handler](CCmdTarget& t, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(t).*handler)();
                return 0;
            }};
}

// WM_SIZE: wParam the size type, lParam width in the low word and height in the high word.
template <class T> MessageMapEntry MapSize(void (T::*handler)(UINT, int, int)) {
    return {WM_SIZE, 0, 0, [handler](CCmdTarget& t, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(t).*handler)(UINT(wParam), LOWORD(UINT_PTR(lParam)),
                                              HIWORD(UINT_PTR(lParam)));
                return 0;
            }};
}

template <class T> MessageMapEntry MapTimer(void (T::*handler)(UINT_PTR)) {
    return {WM_TIMER, 0, 0, [handler](CCmdTarget& t, WPARAM wParam, LPARAM) -> LRESULT {
                (static_cast<T&>(t).*handler)(UINT_PTR(wParam));
                return 0;
            }};
}

// WM_KEYDOWN: wParam the virtual-key code, lParam the repeat count and flags.
template <class T> MessageMapEntry MapKeyDown(void (T::*handler)(UINT, UINT, UINT)) {
    return {WM_KEYDOWN, 0, 0, [handler](CCmdTarget& t, WPARAM wParam, LPARAM lParam) -> LRESULT {
                (static_cast<T&>(t).*handler)(UINT(wParam), UINT(lParam & 0xFFFF),
                                              UINT((UINT_PTR(lParam) >> 16) & 0xFFFF));
                return 0;
            }};
}
