// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/ThreadSampler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// The whole of a small file of /proc, or false where it cannot be read (the thread is gone).
bool ReadSmall(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return false;
    text.assign(buffer, std::size_t(n));
    return true;
}

ThreadSample::Policy PolicyOf(long policy) {
    switch (policy) {
    case SCHED_OTHER:
        return ThreadSample::Policy::Other;
    case SCHED_BATCH:
        return ThreadSample::Policy::Batch;
    case SCHED_IDLE:
        return ThreadSample::Policy::Idle;
    case SCHED_FIFO:
        return ThreadSample::Policy::Fifo;
    case SCHED_RR:
        return ThreadSample::Policy::RoundRobin;
    case 6: // SCHED_DEADLINE
        return ThreadSample::Policy::Deadline;
    default:
        return ThreadSample::Policy::Unknown;
    }
}

} // namespace

namespace {

// The figures of a thread from the text of its stat and schedstat files (schedstat empty where
// there is none); false for a stat that is no thread's.
bool Parse(long threadId, const std::string& stat, const std::string& schedstat,
           ThreadSample& sample) {
    sample = {};
    sample.threadId = threadId;
    // "TID (comm) S ..." where comm may hold spaces and parentheses: it ends at the last ')'.
    const std::size_t left = stat.find('('), right = stat.rfind(')');
    if (left == std::string::npos || right == std::string::npos || right < left)
        return false;
    sample.name = stat.substr(left + 1, right - left - 1);
    // Where each field after comm begins, from the state (field 3) on.
    std::array<std::size_t, 52> starts{};
    std::size_t count = 0;
    for (std::size_t at = right + 2; at < stat.size() && count < starts.size();) {
        starts[count++] = at;
        const std::size_t end = stat.find(' ', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    const auto field = [&](std::size_t number) -> long long {
        return number >= 3 && number - 3 < count
                   ? std::strtoll(stat.c_str() + starts[number - 3], nullptr, 10)
                   : 0;
    };
    sample.nice = int(field(19));
    sample.policy = PolicyOf(long(field(41)));
    // schedstat counts in nanoseconds where stat's utime and stime count clock ticks: a thread
    // that mostly sleeps runs less than a tick in a second.
    long long ran = 0, waited = 0;
    if (std::sscanf(schedstat.c_str(), "%lld %lld", &ran, &waited) == 2) {
        sample.ranNs = ran;
        sample.waitedNs = waited;
        sample.waitCounted = true;
        return true;
    }
    const long tick = sysconf(_SC_CLK_TCK);
    sample.ranNs = (field(14) + field(15)) * (1'000'000'000LL / (tick > 0 ? tick : 100));
    return true;
}

// The whole of an open small file of /proc, read from its start; false where the thread is gone.
bool ReadOpen(int fd, std::string& text) {
    char buffer[1024];
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return false;
    text.assign(buffer, std::size_t(n));
    return true;
}

int OpenIn(const std::string& dir, const char* file) {
    return open((dir + file).c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace

bool ThreadSampler::Sample(long threadId, ThreadSample& sample) {
    const std::string dir = "/proc/self/task/" + std::to_string(threadId) + "/";
    std::string stat, schedstat;
    if (!ReadSmall(dir + "stat", stat))
        return false;
    ReadSmall(dir + "schedstat", schedstat);
    return Parse(threadId, stat, schedstat, sample);
}

ThreadSampler::~ThreadSampler() {
    for (const auto& [id, files] : m_open) {
        close(files.stat);
        if (files.schedstat >= 0)
            close(files.schedstat);
    }
}

std::vector<ThreadSample> ThreadSampler::Sample() {
    std::vector<ThreadSample> samples;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return samples;
    std::map<long, Files> reading;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (tid <= 0 || *end != '\0')
            continue;
        Files files;
        if (const auto kept = m_open.find(tid); kept != m_open.end()) {
            files = kept->second;
            m_open.erase(kept);
        } else {
            const std::string path = "/proc/self/task/" + std::to_string(tid) + "/";
            files.stat = OpenIn(path, "stat");
            if (files.stat < 0)
                continue;
            files.schedstat = OpenIn(path, "schedstat");
        }
        std::string stat, schedstat;
        ThreadSample sample;
        if (!ReadOpen(files.stat, stat)) { // ended meanwhile; its id may come again
            m_open[tid] = files;
            continue;
        }
        if (files.schedstat >= 0)
            ReadOpen(files.schedstat, schedstat);
        reading[tid] = files;
        if (Parse(tid, stat, schedstat, sample))
            samples.push_back(std::move(sample));
    }
    closedir(dir);
    // What is left are the files of threads that have ended.
    for (const auto& [id, files] : m_open) {
        close(files.stat);
        if (files.schedstat >= 0)
            close(files.schedstat);
    }
    m_open = std::move(reading);
    std::sort(samples.begin(), samples.end(),
              [](const auto& a, const auto& b) { return a.threadId < b.threadId; });
    return samples;
}

long ThreadSampler::MainThreadId() {
    return long(getpid());
}

int ThreadSampler::ProcessCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : MachineCpus();
}

int ThreadSampler::MachineCpus() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

std::string ThreadSampler::Describe(const ThreadSample& sample) {
    switch (sample.policy) {
    case ThreadSample::Policy::Other:
        return "nice " + std::to_string(sample.nice);
    case ThreadSample::Policy::Batch:
        return "SCHED_BATCH nice " + std::to_string(sample.nice);
    case ThreadSample::Policy::Idle:
        return "SCHED_IDLE";
    case ThreadSample::Policy::Fifo:
        return "SCHED_FIFO";
    case ThreadSample::Policy::RoundRobin:
        return "SCHED_RR";
    case ThreadSample::Policy::Deadline:
        return "SCHED_DEADLINE";
    case ThreadSample::Policy::Unknown:
        break;
    }
    return "?";
}
