// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/HeldDelivery.h"

#include <QCoreApplication>

#include <deque>

namespace {
int g_holds = 0;                             // main thread only
std::deque<std::function<void()>> g_waiting; // main thread only
} // namespace

bool DeliveryHeld() {
    return g_holds > 0;
}

void DeliverWhenFree(std::function<void()> deliver) {
    if (g_holds > 0)
        g_waiting.push_back(std::move(deliver));
    else
        deliver();
}

DeliveryHold::DeliveryHold() {
    ++g_holds;
}

DeliveryHold::~DeliveryHold() {
    if (--g_holds > 0)
        return;
    // Handed back to the event loop in their order: the handler that runs first may hold
    // delivery again, and the rest then wait for that hold to end.
    std::deque<std::function<void()>> waiting;
    waiting.swap(g_waiting);
    QCoreApplication* app = QCoreApplication::instance();
    for (auto& deliver : waiting) {
        if (app)
            QMetaObject::invokeMethod(
                app, [deliver = std::move(deliver)] { DeliverWhenFree(deliver); },
                Qt::QueuedConnection);
    }
}
