// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Writes the trace file on a thread of its own. Taking the copy of what the threads recorded,
// formatting it and writing it takes about a millisecond per thousand events (a second or two
// at the rings' caps): done on the main thread when the program asks for it, it held up the
// window and any box about to open. The file is replaced whole each time (see WriteTextFile), so it
// is a valid trace at every moment.

#include "platform/trace/Trace.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TraceFileWriter {
public:
    using OtherData = std::vector<std::pair<std::string, std::string>>;

    // Main thread, tracing on: a writer of the trace to path, with otherData in the file. Its
    // thread ("trace writer") waits for requests; where it cannot start, each request is
    // written at once on the calling thread.
    TraceFileWriter(std::string path, OtherData otherData);
    // Main thread: writes what was asked for and not yet written, then ends the thread.
    ~TraceFileWriter();
    TraceFileWriter(const TraceFileWriter&) = delete;
    TraceFileWriter& operator=(const TraceFileWriter&) = delete;

    // Main thread: asks for the file to be written again with everything recorded up to now, and
    // returns at once with the request's number. Requests made while a write is under way are
    // served by one write after it.
    std::uint64_t Request();
    // Main thread: returns once request has been served (written, or failed and reported).
    void Await(std::uint64_t request);
    // Main thread: as Await(Request()), and returns the copy of what the threads recorded that
    // the file was written from, for the caller's own use.
    std::shared_ptr<const trace::Snapshot> WriteAndKeep();

private:
    // The writer's thread: serves requests until the destructor asks it to end.
    void Run();
    // The writer's thread (or the main thread, without one): writes the file once with what the
    // threads recorded, and returns the copy it was written from where keep asks for it (taken
    // whole, else thread by thread and let go). A file that cannot be written is reported once
    // on stderr, with its path and the reason.
    std::unique_ptr<const trace::Snapshot> WriteOnce(bool keep);

    const std::string m_path;
    const OtherData m_otherData;
    bool m_reported = false; // by WriteOnce only, which never runs twice at once

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_requested = 0; // guarded by m_mutex
    std::uint64_t m_served = 0;    // guarded by m_mutex
    bool m_ending = false;         // guarded by m_mutex
    bool m_keep = false;           // guarded by m_mutex: the next write keeps its copy
    std::shared_ptr<const trace::Snapshot> m_kept; // guarded by m_mutex
    std::thread m_thread;                          // not joinable where it could not start
};
