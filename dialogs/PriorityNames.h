// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The names of the seven thread priorities as the Option dialog shows them.

#include "platform/base/CString.h"

// The name of a priority value; a value that is none of the seven shows as
// "THREAD_PRIORITY_NORMAL".
CString PriorityName(int value);
// The value named exactly (case included) by name, or current when name is none of the seven.
int PriorityValue(const CString& name, int current);
