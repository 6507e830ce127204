// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/support/QtApp.h"

#include "platform/windows/MainThreadEventLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

// Creates the QApplication and installs the main thread queue on the first call only.
QApplication& EnsureQtApp() {
    // QApplication keeps a reference to argc, so these are static.
    static int argc = 1;
    static char name[] = "skelvor-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* qt = new QApplication(argc, argv);
        InstallMainThreadQueue();
        return qt;
    }();
    return *app;
}
