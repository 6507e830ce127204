// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/support/WaitUntil.h"

#include <QCoreApplication>

#include <thread>

bool WaitUntil(const std::function<bool()>& pred, Events events) {
    const auto end = std::chrono::steady_clock::now() + kWaitDeadline;
    while (!pred()) {
        // Checked only after pred has failed, so a condition that holds counts as met even past
        // the deadline.
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Without an application object there is nothing to dispatch, and the loop only sleeps
        // between polls.
        if (events == Events::Handle && QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
