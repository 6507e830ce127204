// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The trace in the Trace Event Format: a JSON object {"traceEvents": [...]} for a viewer such as
// speedscope. Times are microseconds from the start of tracing, to
// the nearest 1/1024.

#include "platform/trace/Trace.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trace {

// Any thread. text as a JSON string, quotes included: quotes, backslashes and control
// characters escaped; each byte that is no part of valid UTF-8 becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

// Any thread. The whole trace of snapshot for process pid, named processName; otherData's pairs
// go into the object's "otherData" beside the count of dropped events. On each thread the
// complete events are nested or disjoint as they were recorded, also when a viewer adds "ts" and
// "dur" in doubles.
std::string ToJson(const Snapshot& snapshot, int pid, const std::string& processName,
                   const std::vector<std::pair<std::string, std::string>>& otherData = {});

// Takes text a piece at a time, in order.
using TextSink = std::function<void(std::string_view piece)>;
// Hands its text to the sink it is given, a piece at a time.
using TextSource = std::function<void(const TextSink& write)>;

// Any thread. The same text as ToJson, handed to write in pieces of some tens of kilobytes as it
// is made, never held whole.
void WriteJson(const Snapshot& snapshot, int pid, const std::string& processName,
               const std::vector<std::pair<std::string, std::string>>& otherData,
               const TextSink& write);
// Any thread, tracing on: as WriteJson with what Take would give, taken thread by thread as it is
// written (TakeThreadByThread): no more than one thread's copy is held at once.
void WriteTraceJson(int pid, const std::string& processName,
                    const std::vector<std::pair<std::string, std::string>>& otherData,
                    const TextSink& write);

// Any thread. Replaces the file at path with text through a new file of a name of its own in
// the same folder (created with O_EXCL and O_NOFOLLOW, with the mode the umask gives), written
// whole and synced, and a rename. Nothing that lay at any name before is followed, opened or
// truncated: a link at path is replaced, not written through; a folder, pipe or device there is
// refused. The folder is synced after the rename, so that the new name outlasts a crash. On
// failure the old file stays and the new one goes; false with the reason in error. A failed sync
// of the folder is told the same way, though the new file stands at path by then.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);
// Any thread. As above, with the text that produce hands over piece by piece; a piece that cannot
// be written leaves the file unwritten, as a text that cannot be.
bool WriteTextFile(const std::string& path, const TextSource& produce, std::string& error);

} // namespace trace
