// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/base/CResourceModule.h"

// Adds the dialog templates 100 (About) and 148 (Option) with their initialisation data.
void AddDialogs(CResourceModule& module);
