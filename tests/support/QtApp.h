// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The one QApplication of a test program, created on first use on the calling (main) thread.

class QApplication;

QApplication& EnsureQtApp();
// Runs the Qt event loop until pred() holds or timeoutMs passes; returns pred().
template <class Pred> bool ProcessEventsUntil(Pred pred, int timeoutMs = 10000);
bool ProcessEventsOnce(int maxMs);

#include "tests/support/QtApp.inl"
