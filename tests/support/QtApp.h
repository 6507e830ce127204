// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The one QApplication of a test program, created on first use on the calling (main) thread.

class QApplication;

QApplication& EnsureQtApp();
