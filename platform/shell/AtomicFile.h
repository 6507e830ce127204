// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Writing whole files so that a reader sees the old content or the new, never a torn one.
// Internal to the framework layer.

#include <QByteArray>
#include <QString>

enum class WriteOutcome { Unchanged, Written, Failed };

// Replaces the file at path with content through a temporary file and a rename, creating the
// missing folders; leaves the file alone when it already holds exactly content. On failure
// error says why. Main thread.
WriteOutcome WriteFileIfChanged(const QString& path, const QByteArray& content, QString& error);

// A warning line on stderr, prefixed with the program's tag. Main thread.
void WarnOnStderr(const QString& text);
