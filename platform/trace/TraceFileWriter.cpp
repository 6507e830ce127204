// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceFileWriter.h"

#include "platform/trace/Trace.h"
#include "platform/trace/TraceJson.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <system_error>
#include <unistd.h>
#include <utility>

TraceFileWriter::TraceFileWriter(std::string path, OtherData otherData)
    : m_path(std::move(path)), m_otherData(std::move(otherData)) {
    // The thread starts in the body, once every member is initialised, because Run uses the mutex,
    // the condition and the counters at once.
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Written on the main thread then, as a stop waits for it.
    }
}

TraceFileWriter::~TraceFileWriter() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::uint64_t TraceFileWriter::Request() {
    if (!m_thread.joinable()) {
        // With no thread m_served stays 0, so the 0 returned here makes a later Await return at
        // once.
        WriteOnce(false);
        return 0;
    }
    std::uint64_t request = 0;
    {
        std::lock_guard lock(m_mutex);
        request = ++m_requested;
    }
    m_changed.notify_all();
    return request;
}

void TraceFileWriter::Await(std::uint64_t request) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_served >= request; });
}

std::shared_ptr<const trace::Snapshot> TraceFileWriter::WriteAndKeep() {
    if (!m_thread.joinable())
        return WriteOnce(true);
    std::unique_lock lock(m_mutex);
    // Set under the same lock as the new request number, so the write that serves this number is
    // also the one that sees the flag.
    m_keep = true;
    const std::uint64_t request = ++m_requested;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_served >= request; });
    // Moving it out leaves m_kept empty, so the writer does not keep a large copy alive after the
    // caller is done with it.
    return std::move(m_kept);
}

void TraceFileWriter::Run() {
    pthread_setname_np(pthread_self(), "trace writer");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_requested > m_served || m_ending; });
        // Pending requests come before m_ending: the loop ends only once the two counts are equal.
        if (m_requested == m_served)
            return; // ending, with nothing asked for
        // Read before the write starts, since later events may miss it. With 3 requested and 1
        // served, one write serves 2 and 3; a request 4 made meanwhile leaves m_served at 3 and
        // causes another write.
        const std::uint64_t serving = m_requested;
        const bool keep = std::exchange(m_keep, false);
        // Unlocked during the slow write, so that Request does not block on it.
        lock.unlock();
        std::shared_ptr<const trace::Snapshot> kept = WriteOnce(keep);
        lock.lock();
        if (keep)
            m_kept = std::move(kept);
        // Set after m_kept and under the same lock, so a woken WriteAndKeep finds its copy in
        // place.
        m_served = serving;
        m_changed.notify_all();
    }
}

std::unique_ptr<const trace::Snapshot> TraceFileWriter::WriteOnce(bool keep) {
    // Written as it is made: the text of the whole trace is never held at once, nor, unless
    // the copy is kept, more than one thread's copy of the events.
    std::unique_ptr<const trace::Snapshot> snapshot =
        keep ? std::make_unique<const trace::Snapshot>(trace::Take()) : nullptr;
    std::string error;
    const auto produce = [&](const trace::TextSink& write) {
        if (snapshot)
            trace::WriteJson(*snapshot, int(getpid()), program_invocation_short_name, m_otherData,
                             write);
        else
            trace::WriteTraceJson(int(getpid()), program_invocation_short_name, m_otherData, write);
    };
    if (trace::WriteTextFile(m_path, produce, error))
        return snapshot;
    if (!m_reported)
        std::fprintf(stderr, "%s: cannot write the trace file '%s': %s\n",
                     program_invocation_short_name, m_path.c_str(), error.c_str());
    m_reported = true;
    // The copy is returned after a failed write too, so WriteAndKeep's caller still gets the
    // events.
    return snapshot;
}
