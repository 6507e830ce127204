// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The program's names and the texts of its command line, as the platform shows them.

#include "platform/base/ProgramInfo.h"

const ProgramInfo& SkelvorProgram();
