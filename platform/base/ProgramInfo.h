// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Who the program is: the names and texts that the platform shows or uses on its behalf. The
// program tells them once at start-up; the platform itself names no program.

#include "platform/base/CString.h"

struct ProgramInfo {
    CString name;    // the application's name: its default title, its sound and MIDI client name
    CString command; // the command: in messages on stderr, and the name of its socket
    CString version; // printed by --version after the name
    CString usage;   // printed by --help
    // The environment variable that chooses the MIDI output (see MidiOut.h); empty for none.
    CString midiDeviceVariable;
    // The environment variable that names the trace file when --trace does not; empty for none.
    CString traceVariable;
    // How many threads the program and the toolkit may still need once its window is open:
    // busy threads (--load) that meet a process limit leave room for that many.
    int threadsNeeded = 0;
    // Who needs those threads, as the warning of a --load that met the limit names it.
    CString threadsNeededBy;
    // The desktop entry's categories (freedesktop's list, each ended by ';').
    CString desktopCategories;
};

// Main thread, at start-up before any thread reads it (a later call replaces it, for tests).
void SetProgramInfo(const ProgramInfo& info);
// Any thread, once set; before that the fields are empty.
const ProgramInfo& GetProgramInfo();
