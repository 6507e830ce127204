// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// One MIDI output that the MIDI output functions can list and open: the built-in synthesizer,
// a sequencer port, or a stand-in that a test registers.

#include "platform/base/WinTypes.h"

#include <string>

class MidiOutDevice {
public:
    MidiOutDevice() = default;
    virtual ~MidiOutDevice() = default;
    MidiOutDevice(const MidiOutDevice&) = delete;
    MidiOutDevice& operator=(const MidiOutDevice&) = delete;

    // Any thread. The name that the program's choice of device matches.
    virtual std::string Name() const = 0;
    // Main thread. True once the output takes messages.
    virtual bool Open() = 0;
    // The one sending thread (the music thread), between Open and Close; no lock. A short
    // message: status byte in the lowest byte, then up to two data bytes.
    virtual void Send(DWORD message) = 0;
    // Main thread, once nothing sends any more.
    virtual void Close() = 0;
};
