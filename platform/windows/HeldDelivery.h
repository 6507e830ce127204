// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Holding back the program's window messages on the main thread. While a worker's message box
// is shown there (inside a wait for a worker, or from the message loop), the box's event loop
// delivers nothing else to the program's windows: timers, posted messages and keys are kept and
// delivered in their order once no box is up, as a thread blocked in a wait would find them
// still queued. Platform layer only; everything here runs on the main thread.

#include <functional>

// True while delivery is held.
bool DeliveryHeld();
// Runs deliver now, or keeps it until the hold ends.
void DeliverWhenFree(std::function<void()> deliver);

// Holds delivery for its lifetime; holds nest.
class DeliveryHold {
public:
    DeliveryHold();
    ~DeliveryHold();
    DeliveryHold(const DeliveryHold&) = delete;
    DeliveryHold& operator=(const DeliveryHold&) = delete;
};
