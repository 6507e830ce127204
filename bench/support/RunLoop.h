// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The main thread's loop as the benchmarks run it around the game.

#include <functional>

// Main thread, before the QApplication exists: Qt's off-screen platform unless QT_QPA_PLATFORM
// names another.
void UseOffscreenPlatform();

// Main thread: handles events for that many seconds, calling tick (when given) every few
// milliseconds between them.
void RunFor(double seconds, const std::function<void()>& tick = {});

// Main thread: runs the event loop itself for that many seconds, as the program does.
void RunEventLoop(double seconds);
