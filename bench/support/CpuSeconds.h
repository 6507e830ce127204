// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The CPU time of this process.

// Any thread: the user and system CPU seconds of every thread of the process so far.
double CpuSeconds();
