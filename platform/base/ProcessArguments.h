// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The command line the process was started with, known before main runs: the constructors of
// global objects (the MIDI player) may ask whether the start only wants an answer such as
// --help, and then open nothing.

struct ProcessArguments {
    int argc = 0;
    char** argv = nullptr; // argv[0] is the program; null where the C library does not pass it
};

// Any thread, from the first global constructor on. The arguments main will be called with.
ProcessArguments GetProcessArguments();
