// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The entry point of every test program: the program's names first, as the program's own
// entry point gives them, then the tests.

#include "platform/base/ProgramInfo.h"
#include "res/SkelvorProgram.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    SetProgramInfo(SkelvorProgram());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
