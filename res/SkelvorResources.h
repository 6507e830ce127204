// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/base/CResourceModule.h"

// The program's resources, built on first use. Main thread first, then any thread.
const CResourceModule& SkelvorResources();
