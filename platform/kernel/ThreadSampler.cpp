// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/ThreadSampler.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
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

// Ran and waited from an open schedstat ("RAN WAITED SLICES\n", in ns); false where the thread
// is gone.
bool ReadSchedstat(int fd, std::int64_t& ran, std::int64_t& waited) {
    char buffer[96];
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    char* end = nullptr;
    ran = std::strtoll(buffer, &end, 10);
    if (end == buffer)
        return false;
    const char* at = end;
    waited = std::strtoll(at, &end, 10);
    return end != at;
}

// The scheduling the kernel applied to thread threadId, asked by its id (two system calls
// where stat would be a long text to make and read); false where the thread is gone.
bool ReadScheduling(long threadId, ThreadSample& sample) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(threadId));
    if (nice == -1 && errno != 0)
        return false;
    const int policy = sched_getscheduler(pid_t(threadId));
    if (policy < 0)
        return false;
    sample.nice = nice;
    sample.policy = PolicyOf(policy & ~SCHED_RESET_ON_FORK);
    return true;
}

// The name from an open comm ("NAME\n"); false where the thread is gone.
bool ReadName(int fd, std::string& name) {
    if (!ReadOpen(fd, name))
        return false;
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return true;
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

void ThreadSampler::Close(Files& files) {
    for (const int fd : {files.schedstat, files.stat, files.comm})
        if (fd >= 0)
            close(fd);
    files.schedstat = files.stat = files.comm = -1;
}

ThreadSampler::~ThreadSampler() {
    for (Files& files : m_open)
        Close(files);
}

std::vector<ThreadSample> ThreadSampler::Sample() {
    std::vector<ThreadSample> samples;
    Sample(samples);
    return samples;
}

void ThreadSampler::Sample(std::vector<ThreadSample>& samples) {
    m_listed.clear();
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long tid = std::strtol(entry->d_name, &end, 10);
            if (tid > 0 && *end == '\0')
                m_listed.push_back(tid);
        }
        closedir(dir);
    }
    std::sort(m_listed.begin(), m_listed.end());
    Sample(m_listed, samples);
}

void ThreadSampler::Sample(const std::vector<long>& threadIds, std::vector<ThreadSample>& samples) {
    samples.clear();
    m_reading.clear();
    auto kept = m_open.begin();
    for (const long tid : threadIds) {
        // The files of threads that have ended meanwhile.
        for (; kept != m_open.end() && kept->threadId < tid; ++kept)
            Close(*kept);
        Files files;
        if (kept != m_open.end() && kept->threadId == tid) {
            files = std::move(*kept);
            ++kept;
        } else {
            const std::string path = "/proc/self/task/" + std::to_string(tid) + "/";
            files.threadId = tid;
            files.comm = OpenIn(path, "comm");
            if (files.comm < 0)
                continue;
            files.schedstat = OpenIn(path, "schedstat");
            if (files.schedstat < 0)
                files.stat = OpenIn(path, "stat");
            files.sinceName = kNameEvery;
        }
        ThreadSample& sample = samples.emplace_back();
        sample.threadId = tid;
        bool read = ReadScheduling(tid, sample);
        if (read && files.schedstat >= 0) {
            read = ReadSchedstat(files.schedstat, sample.ranNs, sample.waitedNs);
            sample.waitCounted = true;
        } else if (read) { // no schedstat: stat's ticks
            std::string stat;
            read = files.stat >= 0 && ReadOpen(files.stat, stat) &&
                   Parse(tid, stat, std::string(), sample);
        }
        if (read && ++files.sinceName >= kNameEvery) {
            read = ReadName(files.comm, files.name);
            files.sinceName = 0;
        }
        if (!read) { // ended while it was read; its id may come again, for another thread
            samples.pop_back();
            Close(files);
            continue;
        }
        sample.name = files.name;
        m_reading.push_back(std::move(files));
    }
    for (; kept != m_open.end(); ++kept)
        Close(*kept);
    std::swap(m_open, m_reading);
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
