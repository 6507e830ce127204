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

TraceFileWriter::TraceFileWriter(std::string path, OtherData otherData)
    : m_path(std::move(path)), m_otherData(std::move(otherData)) {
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
        WriteOnce(trace::Take());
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

void TraceFileWriter::Write(const trace::Snapshot& snapshot) {
    std::uint64_t asked = 0;
    {
        std::lock_guard lock(m_mutex);
        asked = m_requested;
    }
    // Only this thread asks: with those served, the writer's thread waits and writes nothing.
    Await(asked);
    WriteOnce(snapshot);
}

void TraceFileWriter::Run() {
    pthread_setname_np(pthread_self(), "trace writer");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_requested > m_served || m_ending; });
        if (m_requested == m_served)
            return; // ending, with nothing asked for
        const std::uint64_t serving = m_requested;
        lock.unlock();
        WriteOnce(trace::Take());
        lock.lock();
        m_served = serving;
        m_changed.notify_all();
    }
}

void TraceFileWriter::WriteOnce(const trace::Snapshot& snapshot) {
    std::string error;
    const std::string json =
        trace::ToJson(snapshot, int(getpid()), program_invocation_short_name, m_otherData);
    if (trace::WriteTextFile(m_path, json, error))
        return;
    if (!m_reported)
        std::fprintf(stderr, "%s: cannot write the trace file '%s': %s\n",
                     program_invocation_short_name, m_path.c_str(), error.c_str());
    m_reported = true;
}
