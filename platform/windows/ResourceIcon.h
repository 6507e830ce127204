// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// An icon resource as a window icon, every size it has.

#include "platform/base/WinTypes.h"

#include <QIcon>

// Main thread. The icon with that id in the resources, or a null icon.
QIcon ResourceIcon(UINT id);

// The id of the main frame's icon, menu and accelerators, which also marks the program's boxes.
inline constexpr UINT kMainFrameResource = 128;
