// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/base/ProgramInfo.h"

namespace {

ProgramInfo& Info() {
    static ProgramInfo info;
    return info;
}

} // namespace

void SetProgramInfo(const ProgramInfo& info) {
    Info() = info;
}

const ProgramInfo& GetProgramInfo() {
    return Info();
}
