// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Reading and writing whole files. A write goes through a temporary file in the target's folder
// and a rename, every step checked, so that a reader sees the old content or the new, never a
// torn or empty one; a failed write leaves the old file as it was. Nothing here waits on a named
// pipe, a socket or a device: anything at a path that is not a regular file (or a link to one)
// is refused at once. Internal to the framework layer.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>

// Why a file could not be read or written: 0 for none, an errno value, or one of these.
constexpr int kNotRegularFile = -1;
constexpr int kOtherUsersPlace = -2; // a link or a folder on the way belongs to another user

// Main thread (strerror). The reason as a short text for a message: strerror's, "not a regular
// file", or "a link or folder of another user".
std::string FileErrorText(int error);

// Any thread. What is at path, links followed, looked at without opening it: 0 for a regular
// file, ENOENT when nothing is there, EISDIR for a folder, kNotRegularFile, or the errno of the
// failed call.
int CheckRegularFile(const std::string& path);

// Any thread. Opens the regular file at path, following links, for reading: its descriptor
// (close-on-exec) goes into fd. A pipe or device at path is never opened, nor waited on when one
// is swapped in. 0 or the reason, as CheckRegularFile gives it.
int OpenRegularFile(const std::string& path, int& fd);

// Any thread. Reads the whole regular file at path, following links, into content, as
// OpenRegularFile opens it. 0 or the reason, as OpenRegularFile gives it.
int ReadRegularFile(const std::string& path, QByteArray& content);

// Any thread. Whether a write to path stays within what this process's user may trust: every
// link on the way (followed as the kernel follows it) and the folder written into (for one
// still to be made, the nearest that exists) belong to the user or to root. Else
// kOtherUsersPlace: another user could have planted the link, or swap what is in the folder,
// so that a write of root's lands where that user chose. 0, or ELOOP for too many links.
int CheckWritePlace(const std::string& path);

// Main thread. Replaces the file at path with content through a temporary file in the same
// folder: write all, fsync, close and rename, each checked. Missing folders are made; a link to
// a regular file is written through (it stays a link); the file keeps its permissions. Nothing
// is written where CheckWritePlace refuses. On failure the temporary file goes and the old file
// stays. 0 or the reason.
int WriteFileAtomically(const std::string& path, const QByteArray& content);

// Main thread, at start-up. Removes the temporary files that writes to path (these, or the
// trace's) left beside it when their run was killed: of this user, untouched for a minute and
// locked by no live process (a write locks its temporary while it lives). Nothing is removed in
// a place CheckWritePlace refuses.
void RemoveStaleTemporaries(const std::string& path);

// Main thread, at start-up. Likewise removes the scratch folders prefix + letters and digits in
// folder, with the files in them; a scratch folder in use is locked by its user.
void RemoveStaleScratchFolders(const std::string& folder, const std::string& prefix);

enum class WriteOutcome { Unchanged, Written, Failed };

// Main thread. As WriteFileAtomically, but leaves the file alone when it already holds exactly
// content. On failure error says which file and why.
WriteOutcome WriteFileIfChanged(const QString& path, const QByteArray& content, QString& error);

// A warning line on stderr, prefixed with the program's tag. Main thread.
void WarnOnStderr(const QString& text);

// For tests: from now on each file the writes above make acts as on a file system with only
// bytes free (a write fails with ENOSPC past that); std::nullopt ends it. Main thread.
void SetFreeBytesForTesting(std::optional<std::size_t> bytes);
