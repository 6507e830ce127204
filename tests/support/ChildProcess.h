// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Running a piece of a test in a child process, which a hang cannot take the test down with.

#include "tests/support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked child whose stderr goes to errPath. The child's exit status, or -1 when
// it had not ended by a generous deadline (then it is killed).
inline int RunInChild(const std::function<int()>& body, const std::string& errPath) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen(errPath.c_str(), "w", stderr);
        std::_Exit(body());
    }
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) != 0; }, Events::Leave)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
