// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/CpuList.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <set>

namespace {

// A CPU number at the start of s, advancing s; false if there is none or it is too large.
bool ReadCpu(std::string_view& s, int& cpu) {
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), cpu);
    if (ec != std::errc() || end == s.data())
        return false;
    s.remove_prefix(std::size_t(end - s.data()));
    return true;
}

bool SetForEveryThread(const cpu_set_t& set, std::string& error) {
    // Threads that already run (the sound libraries may have started some) are moved one by
    // one; any that start meanwhile inherit their creator's set, so a second pass that finds
    // nothing new completes it.
    std::set<long> done;
    for (bool found = true; found;) {
        found = false;
        DIR* dir = opendir("/proc/self/task");
        if (!dir)
            break;
        while (const dirent* entry = readdir(dir)) {
            const long tid = std::strtol(entry->d_name, nullptr, 10);
            if (tid <= 0 || done.count(tid))
                continue;
            done.insert(tid);
            found = true;
            if (sched_setaffinity(pid_t(tid), sizeof set, &set) != 0 && errno != ESRCH) {
                error = std::strerror(errno);
                closedir(dir);
                return false;
            }
        }
        closedir(dir);
    }
    if (done.empty() && sched_setaffinity(0, sizeof set, &set) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool ParseCpuList(const std::string& text, std::vector<int>& cpus, std::string& error) {
    cpus.clear();
    std::string_view s = text;
    std::set<int> chosen;
    while (true) {
        int first = 0;
        if (!ReadCpu(s, first)) {
            error = "'" + text + "' is no list of CPUs (such as 0, 0-1 or 0,2-3)";
            return false;
        }
        int last = first;
        if (!s.empty() && s.front() == '-') {
            s.remove_prefix(1);
            if (!ReadCpu(s, last)) {
                error = "'" + text + "' is no list of CPUs (such as 0, 0-1 or 0,2-3)";
                return false;
            }
        }
        if (last < first) {
            error = "the CPU range " + std::to_string(first) + "-" + std::to_string(last) +
                    " in '" + text + "' runs backwards";
            return false;
        }
        if (last >= CPU_SETSIZE) {
            error = "CPU " + std::to_string(last) + " is beyond the " +
                    std::to_string(CPU_SETSIZE) + " CPUs the system can have";
            return false;
        }
        for (int c = first; c <= last; ++c)
            chosen.insert(c);
        if (s.empty())
            break;
        if (s.front() != ',') {
            error = "'" + text + "' is no list of CPUs (such as 0, 0-1 or 0,2-3)";
            return false;
        }
        s.remove_prefix(1);
    }
    cpus.assign(chosen.begin(), chosen.end());
    return true;
}

namespace {

// The CPUs of cpus that the process may use, in set; false with the reason in error when there
// is none.
bool UsableCpus(const std::vector<int>& cpus, cpu_set_t& set, std::string& error) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        error = std::strerror(errno);
        return false;
    }
    CPU_ZERO(&set);
    std::vector<int> refused;
    for (int cpu : cpus) {
        if (CPU_ISSET(cpu, &allowed))
            CPU_SET(cpu, &set);
        else
            refused.push_back(cpu);
    }
    if (CPU_COUNT(&set) == 0) {
        std::string list;
        for (int cpu : refused)
            list += (list.empty() ? "" : ", ") + std::to_string(cpu);
        error = "CPU " + list + (refused.size() == 1 ? " is" : " are") +
                " not available to this process";
        return false;
    }
    return true;
}

} // namespace

bool CpusAvailable(const std::vector<int>& cpus, std::string& error) {
    cpu_set_t set;
    return UsableCpus(cpus, set, error);
}

bool ConfineProcessToCpus(const std::vector<int>& cpus, std::string& error) {
    cpu_set_t set;
    return UsableCpus(cpus, set, error) && SetForEveryThread(set, error);
}
