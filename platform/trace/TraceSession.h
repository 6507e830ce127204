// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The trace that the command line asked for: tracing turned on at start-up, the file written
// whenever the program reaches a resting point and at exit, and the summary printed at exit.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class TraceSession {
public:
    // Main thread, before the program starts any thread of its own: turns tracing on. path is
    // the file to write (empty for none); stats asks for the summary at End; otherData goes
    // into the file as it is.
    static void Begin(const std::string& path, bool stats,
                      std::vector<std::pair<std::string, std::string>> otherData = {});
    // Main thread: writes the file now, so that a trace survives the program being killed later.
    // A file that cannot be written is reported once on stderr, with its path and the reason.
    static void Checkpoint();
    // Main thread, as the program ends: writes the file, then prints the summary on out.
    static void End(std::FILE* out);
    // Main thread: whether Begin was called.
    static bool Active();
    // Main thread, while no other thread records: as before Begin, every event forgotten.
    static void EndForTesting();
};
