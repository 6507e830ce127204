// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceSession.h"

#include "platform/trace/Trace.h"
#include "platform/trace/TraceFileWriter.h"
#include "platform/trace/TraceStats.h"

#include <memory>
#include <pthread.h>

namespace {

// Main thread only.
struct Session {
    bool active = false;
    bool stats = false;
    bool ended = false; // End has run: a second call (at exit, after the loop's) does nothing
    std::unique_ptr<TraceFileWriter> writer; // none without a file
    TraceSession::Summary summary = nullptr;
};

// Built at first use and destroyed at a normal exit, where the writer's destructor still writes a
// pending Checkpoint.
Session& TheSession() {
    static Session session;
    return session;
}

} // namespace

void TraceSession::Begin(const std::string& path, bool stats,
                         std::vector<std::pair<std::string, std::string>> otherData) {
    Session& s = TheSession();
    s.active = true;
    s.stats = stats;
    trace::Start();
    // The name that top, ps and the threads' own tools show: the program's command.
    char name[16] = "main";
    pthread_getname_np(pthread_self(), name, sizeof name);
    trace::NameThread(trace::CurrentThreadId(), name, 0);
    trace::AttachThread();
    if (!path.empty())
        s.writer = std::make_unique<TraceFileWriter>(path, std::move(otherData));
}

void TraceSession::Checkpoint() {
    Session& s = TheSession();
    if (s.writer)
        s.writer->Request();
}

void TraceSession::Flush() {
    Session& s = TheSession();
    if (s.writer)
        s.writer->Await(s.writer->Request());
}

void TraceSession::End(std::FILE* out) {
    Session& s = TheSession();
    if (!s.active || s.ended)
        return;
    s.ended = true;
    if (!s.stats) {
        Flush();
        return;
    }
    // The summary reads the copy that the file was written from: at the rings' caps it is tens
    // of megabytes.
    const std::shared_ptr<const trace::Snapshot> snapshot =
        s.writer ? s.writer->WriteAndKeep()
                 : std::make_shared<const trace::Snapshot>(trace::Take());
    const std::string table = s.summary ? s.summary(*snapshot) : trace::PlainStatsTable(*snapshot);
    std::fputs(table.empty() ? "no thread took a lock\n" : table.c_str(), out);
    std::fflush(out);
}

void TraceSession::SetSummary(Summary summary) {
    TheSession().summary = summary;
}

void TraceSession::EndForTesting() {
    const Summary summary = TheSession().summary;
    TheSession() = Session{};
    TheSession().summary = summary;
    trace::StopForTesting();
}

bool TraceSession::Active() {
    return TheSession().active;
}
