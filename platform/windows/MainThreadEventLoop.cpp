// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/MainThreadEventLoop.h"

#include "platform/kernel/MainThreadQueue.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {
QSocketNotifier* g_notifier = nullptr; // main thread only
} // namespace

void InstallMainThreadQueue() {
    // The notifier is set only after the queue has opened, so a call that came too early or failed
    // leaves it null and a later call tries again; once set, further calls do nothing.
    if (g_notifier || !QCoreApplication::instance())
        return;
    const int fd = OpenMainThreadQueue();
    if (fd < 0)
        return;
    g_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { RunMainThreadWork(); });
}
