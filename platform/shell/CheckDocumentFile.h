// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Whether a file named by the shell can be opened as a document, before the framework tries.

#include "platform/base/CString.h"

// Main thread. True when path names a readable regular file. Otherwise errorText receives the
// message for the error box: a first line naming the file, a second line with the reason.
bool CheckDocumentFile(const CString& path, CString& errorText);
