// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/base/ProcessArguments.h"

namespace {

ProcessArguments s_arguments;

// glibc calls the functions of the executable's init array with main's argc, argv and envp.
// The lowest priority a program may use puts this one before every global object's constructor.
[[gnu::constructor(101)]] void CaptureArguments(int argc, char** argv, char**) {
    s_arguments = {argc, argv};
}

} // namespace

ProcessArguments GetProcessArguments() {
    return s_arguments;
}
