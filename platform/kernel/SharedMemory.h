// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Whether memory is shared with another process, as the process's memory map has it.

// Any thread: whether address lies in a mapping shared with other processes (such as a display
// server's segment of a window's pixels); false for null and for memory of the process's own.
bool IsSharedMemory(const void* address);
