// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Message boxes from any thread. Widgets live on the main thread, so a box asked for on a worker
// thread is shown there (through the main-thread queue) while the worker waits for its answer.

#include "platform/base/CString.h"
#include "platform/base/WinTypes.h"

#include <functional>
#include <vector>

class CWnd;

struct MessageBoxRequest {
    CString text; // "\r\n" is a line break
    CString caption;
    UINT type = MB_OK;
    CWnd* owner = nullptr;
    bool fromWorker = false; // asked for on a thread other than the main thread
};

using MessageBoxHook = std::function<int(const MessageBoxRequest& request)>;

// Main thread, while no other thread runs: sends every box to hook (called on the main thread)
// instead of the screen; an empty hook restores the real boxes.
void SetMessageBoxHook(MessageBoxHook hook);

// Any thread, no lock held that the main thread may need: shows the box on the main thread and
// returns the button that closed it (IDOK, IDCANCEL).
int ShowMessageBox(MessageBoxRequest request);

// Main thread. From now on the boxes asked for on the main thread are not shown: their texts go
// into *into and they answer IDOK, until this is called again (nullptr: they are shown again).
// Boxes of workers are shown as ever. Returns the diversion that was in force.
std::vector<CString>* DivertMainThreadBoxes(std::vector<CString>* into);
