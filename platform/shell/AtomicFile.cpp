// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/AtomicFile.h"

#include "platform/base/ProgramInfo.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary untouched for this long is no write in progress.
constexpr long kStaleAfterSeconds = 60;

std::optional<std::size_t> g_freeBytes; // main thread, tests only

// write(2), but within the free space a test has set: room counts what this file has left.
ssize_t WriteSome(int fd, const char* data, std::size_t length, std::optional<std::size_t>& room) {
    if (room) {
        if (*room == 0) {
            errno = ENOSPC;
            return -1;
        }
        length = std::min(length, *room);
    }
    const ssize_t written = ::write(fd, data, length);
    if (written > 0 && room)
        *room -= std::size_t(written);
    return written;
}

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder and its missing parents; 0 or the errno.
int MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// The regular file a write to path replaces: path itself, or the file a link there leads to.
// Its mode goes into mode, 0 when nothing is there yet. 0 or the reason.
int WriteTarget(const std::string& path, std::string& target, mode_t& mode) {
    struct stat info {};
    mode = 0;
    target = path;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(info.st_mode)) {
        // A link that leads nowhere is refused rather than followed into a file of its naming.
        if (::stat(path.c_str(), &info) != 0)
            return kNotRegularFile;
        char* const resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved)
            return errno;
        target = resolved;
        std::free(resolved);
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return kNotRegularFile;
    mode = info.st_mode & 07777;
    return 0;
}

// A new, empty file next to target, made here and nowhere else: O_EXCL never follows a link.
int CreateTemporary(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const auto slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx", int(::getpid()), counter++,
                      static_cast<unsigned long long>(tick) & 0xffffff);
        temporary = folder + '.' + name + suffix;
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Locked while it lives, so that RemoveStaleTemporaries leaves it alone.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int WriteAll(int fd, const QByteArray& content) {
    const char* data = content.constData();
    std::size_t left = std::size_t(content.size());
    std::optional<std::size_t> room = g_freeBytes;
    while (left > 0) {
        const ssize_t written = WriteSome(fd, data, left, room);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= std::size_t(written);
    }
    return 0;
}

// The rename reaches the disk with the folder's entry; a file system that cannot say so is
// no reason to fail a write that has already taken.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Whether the entry name in the folder open as folderFd is one that a run left behind: a regular
// file (or, with folders, a folder) of this user, untouched for kStaleAfterSeconds and locked by
// nobody. The lock is taken by this process then, and goes with lockFd's close.
bool IsStale(int folderFd, const char* name, bool folders, int& lockFd) {
    lockFd = ::openat(folderFd, name,
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folders ? O_DIRECTORY : 0));
    struct stat info {};
    if (lockFd < 0 || ::fstat(lockFd, &info) != 0)
        return false;
    const bool kind = folders ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    return kind && info.st_uid == ::geteuid() &&
           info.st_mtime < ::time(nullptr) - kStaleAfterSeconds &&
           ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}

// Calls remove for every entry of folder that starts with prefix, is followed by one of
// suffixChars only (at least one), and IsStale finds stale.
void RemoveStale(const std::string& folder, const std::string& prefix, const char* suffixChars,
                 bool folders, const std::function<void(int, const char*)>& remove) {
    // Only in a folder of this user's (or root's), never through another user's link.
    if (CheckWritePlace(folder + "/") != 0)
        return;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* const dir = ::fdopendir(::dup(folderFd));
    while (dirent* const entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of(suffixChars, prefix.size()) != std::string::npos)
            continue;
        int lockFd = -1;
        if (IsStale(folderFd, name.c_str(), folders, lockFd))
            remove(folderFd, name.c_str());
        if (lockFd >= 0)
            ::close(lockFd);
    }
    if (dir)
        ::closedir(dir);
    ::close(folderFd);
}

} // namespace

void RemoveStaleTemporaries(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return;
    // ".<name>.<pid>.<n>.<hex>" from the writes here, ".<name>.<hex>" from the trace's.
    RemoveStale(slash == 0 ? "/" : path.substr(0, slash), "." + path.substr(slash + 1) + ".",
                "0123456789abcdef.", false,
                [](int folder, const char* name) { ::unlinkat(folder, name, 0); });
}

void RemoveStaleScratchFolders(const std::string& folder, const std::string& prefix) {
    RemoveStale(folder, prefix, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
                true, [](int parent, const char* name) {
                    // Its files, then the folder; anything else in it keeps it.
                    const int fd =
                        ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    DIR* const dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
                    while (dirent* const entry = dir ? ::readdir(dir) : nullptr) {
                        struct stat info {};
                        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            !S_ISDIR(info.st_mode))
                            ::unlinkat(fd, entry->d_name, 0);
                    }
                    if (dir)
                        ::closedir(dir);
                    else if (fd >= 0)
                        ::close(fd);
                    ::unlinkat(parent, name, AT_REMOVEDIR);
                });
}

std::string FileErrorText(int error) {
    if (error == kOtherUsersPlace)
        return "a link or folder of another user";
    return error == kNotRegularFile ? "not a regular file" : std::strerror(error);
}

int CheckWritePlace(const std::string& path) {
    const uid_t self = ::geteuid();
    const auto trusted = [self](uid_t owner) { return owner == self || owner == 0; };
    std::deque<std::string> steps;
    const auto push = [&steps](const std::string& text) {
        std::deque<std::string> split;
        for (std::size_t start = 0; start <= text.size();) {
            const auto slash = std::min(text.find('/', start), text.size());
            split.push_back(text.substr(start, slash - start));
            start = slash + 1;
        }
        steps.insert(steps.begin(), split.begin(), split.end());
    };
    std::string resolved; // the steps taken so far, with no link among them ("" for "/")
    if (path.empty() || path[0] != '/') {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here))
            return errno;
        resolved = here;
    }
    push(path);
    struct stat info {};
    if (::stat(resolved.empty() ? "/" : resolved.c_str(), &info) != 0)
        return errno;
    uid_t folderOwner = info.st_uid; // of the deepest folder reached
    for (int links = 0; !steps.empty();) {
        const std::string step = steps.front();
        steps.pop_front();
        if (step.empty() || step == ".")
            continue;
        if (step == "..") {
            resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
            if (::stat(resolved.empty() ? "/" : resolved.c_str(), &info) == 0)
                folderOwner = info.st_uid;
            continue;
        }
        const std::string next = resolved + "/" + step;
        if (::lstat(next.c_str(), &info) != 0)
            break; // from here on everything is still to be made
        if (S_ISLNK(info.st_mode)) {
            if (!trusted(info.st_uid))
                return kOtherUsersPlace;
            char target[PATH_MAX];
            const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
            if (length < 0)
                return errno;
            if (++links > 40)
                return ELOOP;
            const std::string to(target, std::size_t(length));
            if (!to.empty() && to[0] == '/')
                resolved.clear();
            push(to);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            break; // the file itself, or what will make the write fail
        resolved = next;
        folderOwner = info.st_uid;
    }
    return trusted(folderOwner) ? 0 : kOtherUsersPlace;
}

int CheckRegularFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    return 0;
}

int OpenRegularFile(const std::string& path, int& fd) {
    fd = -1;
    // Look before opening: opening some devices already does something.
    if (const int error = CheckRegularFile(path))
        return error;
    // O_NONBLOCK: what was swapped in meanwhile may be a pipe, and then it must not wait. A
    // regular file reads the same with it.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return errno == ENXIO ? kNotRegularFile : errno;
    struct stat info {};
    int error = 0;
    if (::fstat(opened, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    if (error != 0) {
        ::close(opened);
        return error;
    }
    fd = opened;
    return 0;
}

int ReadRegularFile(const std::string& path, QByteArray& content) {
    content.clear();
    int fd = -1;
    int error = OpenRegularFile(path, fd);
    char buffer[16384];
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        content.append(buffer, got);
    }
    if (fd >= 0)
        ::close(fd);
    return error;
}

int WriteFileAtomically(const std::string& path, const QByteArray& content) {
    if (const int error = CheckWritePlace(path))
        return error;
    std::string target;
    mode_t mode = 0;
    if (const int error = WriteTarget(path, target, mode))
        return error;
    const std::string folder = Folder(target);
    if (const int error = MakeFolders(folder))
        return error;
    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0)
        return errno;
    int error = 0;
    if (mode != 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(fd, content);
    // Some file systems report a full disk only here, at fsync or at close.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    SyncFolder(folder);
    return 0;
}

WriteOutcome WriteFileIfChanged(const QString& path, const QByteArray& content, QString& error) {
    const std::string bytes = QFile::encodeName(path).toStdString();
    QByteArray current;
    if (ReadRegularFile(bytes, current) == 0 && current == content)
        return WriteOutcome::Unchanged;
    if (const int failure = WriteFileAtomically(bytes, content)) {
        error = QStringLiteral("cannot write %1: %2")
                    .arg(path, QString::fromLocal8Bit(FileErrorText(failure).c_str()));
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

void WarnOnStderr(const QString& text) {
    std::fprintf(stderr, "%s: warning: %s\n", GetProgramInfo().command.c_str(),
                 text.toUtf8().constData());
    std::fflush(stderr);
}

void SetFreeBytesForTesting(std::optional<std::size_t> bytes) {
    g_freeBytes = bytes;
}
