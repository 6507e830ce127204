// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The trace that the command line asked for: tracing turned on at start-up, the file written
// whenever the program reaches a resting point and at exit, and the summary printed at exit.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace trace {
struct Snapshot;
}

class TraceSession {
public:
    // The summary printed at End: the whole text (a line or so where nothing ran).
    using Summary = std::string (*)(const trace::Snapshot& snapshot);
    // Main thread, before End: the summary the program makes of its threads; without one, a
    // line for every thread that took a lock (trace::PlainStatsTable).
    static void SetSummary(Summary summary);

    // Main thread, before the program starts any thread of its own: turns tracing on, with the
    // main thread named as the system names it. path is the file to write (empty for none);
    // stats asks for the summary at End; otherData goes into the file as it is.
    static void Begin(const std::string& path, bool stats,
                      std::vector<std::pair<std::string, std::string>> otherData = {});
    // Main thread: has the file written again, off this thread, so that a trace survives the
    // program being killed later; returns at once. A file that cannot be written is reported
    // once on stderr, with its path and the reason.
    static void Checkpoint();
    // Main thread: writes the file with everything recorded up to now and returns once it is
    // written (or reported).
    static void Flush();
    // Main thread, as the program ends (at exit, or on a TERM signal): writes the file and waits
    // for it, then prints the summary on out. Only the first call does anything.
    static void End(std::FILE* out);
    // Main thread: whether Begin was called.
    static bool Active();
    // Main thread, while no other thread records: as before Begin, every event forgotten.
    static void EndForTesting();
};
