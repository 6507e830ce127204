// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceSession.h"

#include "platform/trace/Trace.h"
#include "platform/trace/TraceJson.h"
#include "platform/trace/TraceStats.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Main thread only.
struct Session {
    bool active = false;
    std::string path;
    bool stats = false;
    bool reported = false;
    std::vector<std::pair<std::string, std::string>> otherData;
};

Session& TheSession() {
    static Session session;
    return session;
}

void Write(Session& s, const trace::Snapshot& snapshot) {
    if (s.path.empty())
        return;
    std::string error;
    if (trace::WriteTextFile(
            s.path,
            trace::ToJson(snapshot, int(getpid()), program_invocation_short_name, s.otherData),
            error))
        return;
    if (!s.reported)
        std::fprintf(stderr, "%s: cannot write the trace file '%s': %s\n",
                     program_invocation_short_name, s.path.c_str(), error.c_str());
    s.reported = true;
}

} // namespace

void TraceSession::Begin(const std::string& path, bool stats,
                         std::vector<std::pair<std::string, std::string>> otherData) {
    Session& s = TheSession();
    s.active = true;
    s.path = path;
    s.stats = stats;
    s.otherData = std::move(otherData);
    trace::Start();
    trace::NameThread(trace::CurrentThreadId(), "main", 0);
    trace::AttachThread();
}

void TraceSession::Checkpoint() {
    Session& s = TheSession();
    if (s.active)
        Write(s, trace::Take());
}

void TraceSession::End(std::FILE* out) {
    Session& s = TheSession();
    if (!s.active)
        return;
    const trace::Snapshot snapshot = trace::Take();
    Write(s, snapshot);
    if (s.stats) {
        const std::string table = trace::StatsTable(snapshot);
        std::fputs(table.empty() ? "no drawing thread ran\n" : table.c_str(), out);
        std::fflush(out);
    }
}

void TraceSession::EndForTesting() {
    TheSession() = Session{};
    trace::StopForTesting();
}

bool TraceSession::Active() {
    return TheSession().active;
}
