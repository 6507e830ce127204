// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The MIDI output device that the tune plays on.

#include "platform/base/WinTypes.h"
#include "platform/sound/MidiOut.h"

#include <cstdint>

class CMidiPlayer {
public:
    // Main thread, at start-up. Opens MIDI output device 0; throws std::runtime_error with
    // "No MIDI output devices" or "Wan't open MIDI output device".
    CMidiPlayer();
    // Main thread, once no music thread is left. Closes the device.
    ~CMidiPlayer();
    CMidiPlayer(const CMidiPlayer&) = delete;
    CMidiPlayer& operator=(const CMidiPlayer&) = delete;

    // Music thread, no lock. Sends one Note On; what the send returns is ignored.
    void SendNote(std::int16_t channel, std::int16_t note, std::int16_t velocity);

    HMIDIOUT m_hMidiOut = nullptr; // set in the constructor, only read afterwards
    WORD m_nDevices = 0;
};
