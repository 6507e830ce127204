// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The main thread's event loop and the main-thread queue (kernel/MainThreadQueue.h): installed
// once at start-up, the loop runs the queued tasks whenever the queue's doorbell rings.

// Main thread, once the QApplication exists and before any other thread does: opens the queue
// with this thread as the main thread and has the event loop run it. Idempotent.
void InstallMainThreadQueue();
