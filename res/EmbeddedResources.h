// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The pictures and icons of res/, embedded at build time.

#include "platform/base/CResourceModule.h"

void AddEmbeddedResources(CResourceModule& module);
