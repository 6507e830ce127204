// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/TraceJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trace {

namespace {

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t Utf8Length(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF; // the allowed range of the second byte
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < n || byte(1) < lo || byte(1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return n;
}

void AppendInt(std::string& out, long long value) {
    out += std::to_string(value);
}

// Times go into the file in steps of 1/1024 microsecond (0.98 ns), which a double holds exactly.
// A viewer reads "ts" and "dur" into doubles and adds and subtracts them (speedscope takes each
// thread's first "ts" off the others, then adds "dur"): on this grid every such sum is exact, so
// an event that ended where the next began still ends there, and one inside another still ends
// within it. Decimal microseconds would not do: 0.1 + 0.2 lies past 0.3 in doubles.
constexpr std::int64_t kStepsPerMicro = 1024;

// The nearest step to ns nanoseconds: ns * 1024 / 1000, rounded, without overflow for some
// hundred days of trace.
std::int64_t Steps(std::int64_t ns) {
    const std::int64_t scaled = ns * 128 + 62; // 1024/1000 = 128/125; 62 rounds to the nearest
    return scaled >= 0 ? scaled / 125 : -((-scaled + 124) / 125);
}

// steps as microseconds, exactly: at most ten decimals, with no trailing zeros.
void AppendSteps(std::string& out, std::int64_t steps) {
    if (steps < 0) {
        out += '-';
        steps = -steps;
    }
    out += std::to_string(steps / kStepsPerMicro);
    std::int64_t fraction = (steps % kStepsPerMicro) * 9765625; // 10^10 / 1024
    if (fraction == 0)
        return;
    char digits[11];
    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(fraction));
    std::size_t length = 10;
    while (digits[length - 1] == '0')
        --length;
    out += '.';
    out.append(digits, length);
}

void AppendArg(std::string& out, ArgKind kind, Arg value) {
    switch (kind) {
    case ArgKind::Int:
    case ArgKind::Thread:
    case ArgKind::None:
        AppendInt(out, value.Int());
        return;
    case ArgKind::Real: {
        const double d = value.Real();
        if (!std::isfinite(d)) {
            out += "null";
            return;
        }
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", d);
        out += text;
        return;
    }
    case ArgKind::Text:
        if (value.Text())
            AppendJsonString(out, value.Text());
        else
            out += "null";
        return;
    }
}

// "pid":P,"tid":T
void AppendIds(std::string& out, int pid, long tid) {
    out += "\"pid\":";
    AppendInt(out, pid);
    out += ",\"tid\":";
    AppendInt(out, tid);
}

void AppendMetadata(std::string& out, int pid, long tid, const char* name, const char* key,
                    const std::string& value, bool isText) {
    out += "{\"name\":\"";
    out += name;
    out += "\",\"ph\":\"M\",";
    AppendIds(out, pid, tid);
    out += ",\"args\":{\"";
    out += key;
    out += "\":";
    if (isText)
        AppendJsonString(out, value);
    else
        out += value;
    out += "}},\n";
}

void AppendEvent(std::string& out, int pid, long tid, std::int64_t origin, const Event& e) {
    const Site& site = *e.site;
    out += "{\"name\":";
    AppendJsonString(out, site.name);
    out += ",\"ph\":\"";
    out += site.phase;
    out += "\",\"ts\":";
    const std::int64_t start = Steps(e.start - origin);
    AppendSteps(out, start);
    if (site.phase == 'X') {
        out += ",\"dur\":";
        // The end's own step less the start's, so that the end lands on the grid too.
        AppendSteps(out, Steps(e.start + std::max<std::int64_t>(e.duration, 0) - origin) - start);
    } else if (site.phase == 'i') {
        out += ",\"s\":\"t\"";
    }
    out += ',';
    AppendIds(out, pid, tid);
    bool any = false;
    const auto arg = [&](const char* key, ArgKind kind, Arg value) {
        if (!key || kind == ArgKind::None || kind == ArgKind::Thread)
            return;
        out += any ? "," : ",\"args\":{";
        any = true;
        AppendJsonString(out, key);
        out += ':';
        AppendArg(out, kind, value);
    };
    arg(site.arg0, site.kind0, e.arg0);
    arg(site.arg1, site.kind1, e.arg1);
    if (any)
        out += '}';
    out += "},\n";
}

// Twelve hex digits that no one can guess, where the system gives random bytes.
std::string RandomSuffix() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits))
        bits = std::uint64_t(Now()) * 0x9E3779B97F4A7C15ULL;
    char text[24];
    std::snprintf(text, sizeof text, "%012llx",
                  static_cast<unsigned long long>(bits & 0xFFFF'FFFF'FFFFULL));
    return text;
}

// Syncs the folder, so that a rename in it reaches the disk; 0 or the errno. A folder that cannot
// be opened for it (no read right), or a file system that cannot sync a folder, is no reason to
// fail a write that has already taken.
int SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int failed = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        failed = errno;
    ::close(fd);
    return failed;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (const std::size_t n = Utf8Length(text); n > 0) {
            out.append(text.substr(0, n));
            text.remove_prefix(n - 1);
        } else {
            out += "\\ufffd";
        }
        text.remove_prefix(1);
    }
    out += '"';
}

namespace {

// The file's text made a piece at a time: at the rings' caps it is some tens of megabytes, three
// times what the copy of the events takes. The last two characters stay behind at each piece,
// so that the comma after the last event can still go.
class JsonPieces {
public:
    JsonPieces(int pid, const std::string& processName, const TextSink& write)
        : m_pid(pid), m_write(write) {
        m_out.reserve(kPiece + 4096);
        m_out = "{\"traceEvents\":[\n";
        AppendMetadata(m_out, pid, pid, "process_name", "name", processName, true);
    }

    // t's name and drops, and its count events as event gives them, in order.
    void Thread(const ThreadEvents& t, std::size_t count, const EventAt& event,
                std::int64_t origin) {
        AppendMetadata(m_out, m_pid, t.threadId, "thread_name", "name", t.name, true);
        AppendMetadata(m_out, m_pid, t.threadId, "thread_sort_index", "sort_index",
                       std::to_string(t.sortIndex), false);
        if (t.dropped > 0) {
            static constexpr Site kDropped = Instant("events dropped", "count");
            const std::int64_t at = count == 0 ? origin : event(0).start;
            AppendEvent(m_out, m_pid, t.threadId, origin,
                        {&kDropped, at, 0, Arg(static_cast<long long>(t.dropped)), {}});
        }
        for (std::size_t i = 0; i < count; ++i) {
            AppendEvent(m_out, m_pid, t.threadId, origin, event(i));
            HandOn();
        }
        HandOn();
    }

    void End(const Snapshot& totals,
             const std::vector<std::pair<std::string, std::string>>& otherData) {
        // No comma after the last event.
        if (m_out.size() >= 2 && m_out.compare(m_out.size() - 2, 2, ",\n") == 0)
            m_out.erase(m_out.size() - 2, 1);
        m_out += "],\n\"displayTimeUnit\":\"ms\",\n\"otherData\":{\"dropped_events\":";
        AppendInt(m_out, static_cast<long long>(totals.dropped));
        m_out += ",\"events_kept_per_thread\":";
        AppendInt(m_out, static_cast<long long>(totals.eventsPerThread));
        for (const auto& [key, value] : otherData) {
            m_out += ',';
            AppendJsonString(m_out, key);
            m_out += ':';
            AppendJsonString(m_out, value);
        }
        m_out += "}}\n";
        m_write(m_out);
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    void HandOn() {
        if (m_out.size() < kPiece)
            return;
        m_write(std::string_view(m_out).substr(0, m_out.size() - 2));
        m_out.erase(0, m_out.size() - 2);
    }

    const int m_pid;
    const TextSink& m_write;
    std::string m_out;
};

} // namespace

void WriteJson(const Snapshot& snapshot, int pid, const std::string& processName,
               const std::vector<std::pair<std::string, std::string>>& otherData,
               const TextSink& write) {
    JsonPieces json(pid, processName, write);
    for (const ThreadEvents& t : snapshot.threads)
        json.Thread(
            t, t.events.size(), [&t](std::size_t i) { return t.events[i]; }, snapshot.origin);
    json.End(snapshot, otherData);
}

void WriteTraceJson(int pid, const std::string& processName,
                    const std::vector<std::pair<std::string, std::string>>& otherData,
                    const TextSink& write) {
    JsonPieces json(pid, processName, write);
    Snapshot totals;
    TakeThreadByThread(totals, [&](const ThreadEvents& t, std::size_t count, const EventAt& event) {
        json.Thread(t, count, event, totals.origin);
    });
    json.End(totals, otherData);
}

std::string ToJson(const Snapshot& snapshot, int pid, const std::string& processName,
                   const std::vector<std::pair<std::string, std::string>>& otherData) {
    std::string text;
    WriteJson(snapshot, pid, processName, otherData,
              [&text](std::string_view piece) { text.append(piece); });
    return text;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    return WriteTextFile(
        path, [&text](const TextSink& write) { write(text); }, error);
}

bool WriteTextFile(const std::string& path, const TextSource& produce, std::string& error) {
    // What lies at path is replaced by the rename, never opened: a link there goes and what it
    // leads to stays as it was. Anything else but a file there is left alone.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) {
        error = S_ISDIR(there.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A new file of a name of its own beside path, as mkstemp makes one: with O_EXCL and
    // O_NOFOLLOW, nothing that lay at that name is followed or opened. Mode 0666 gives it what
    // the umask gives a new file.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "." + name + "." + RandomSuffix();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // Locked for as long as it is written: a later start removes only the temporaries that
    // nobody holds (those a killed run left).
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int failed = 0;
    produce([&](std::string_view text) {
        for (std::size_t done = 0; done < text.size() && failed == 0;) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n > 0)
                done += std::size_t(n);
            else if (n == 0 || errno != EINTR)
                failed = n == 0 ? ENOSPC : errno;
        }
    });
    // Whole on the disk before it takes the old file's place; some file systems tell of a full
    // disk only at fsync or close.
    if (failed == 0 && ::fsync(fd) != 0)
        failed = errno;
    if (::close(fd) != 0 && failed == 0)
        failed = errno;
    if (failed == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        failed = errno;
    if (failed != 0) {
        ::unlink(temporary.c_str());
        error = std::strerror(failed);
        return false;
    }
    // The new name is on the disk only with the folder's entry: without this, a crash soon
    // after may leave the old file, or none, at path.
    if (const int unsynced = SyncFolder(folder)) {
        error = std::strerror(unsynced);
        return false;
    }
    return true;
}

} // namespace trace
