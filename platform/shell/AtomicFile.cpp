// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/AtomicFile.h"

#include "platform/base/ProgramInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

WriteOutcome WriteFileIfChanged(const QString& path, const QByteArray& content, QString& error) {
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == content.size() &&
        current.readAll() == content)
        return WriteOutcome::Unchanged;
    current.close();

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(folder);
        return WriteOutcome::Failed;
    }
    QSaveFile file(path);
    // Never fall back to writing in place: a torn file is worse than an old one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

void WarnOnStderr(const QString& text) {
    std::fprintf(stderr, "%s: warning: %s\n", GetProgramInfo().command.c_str(),
                 text.toUtf8().constData());
    std::fflush(stderr);
}
