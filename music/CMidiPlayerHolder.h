// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The process-wide MIDI player, g_midiPlayer, in the form the program defines it: constructing
// it opens the device (unless told not to), and a device that cannot be had is told once on stderr
// and leaves the program playing silently. Defined in the program's main.cpp just before the
// application object, so that it is constructed before that object and destroyed after it.

#include "music/CMidiPlayer.h"

#include <cstdint>
#include <memory>

class CMidiPlayerHolder {
public:
    enum class Device {
        Open, // open the MIDI output, as the program does for a start with a window
        None, // open nothing: the start only prints an answer (--help, a usage error)
    };

    // Main thread, before the application object. Becomes the process's player.
    explicit CMidiPlayerHolder(Device device = Device::Open);
    // Main thread, after the application object. Stops the music if it still plays, waits until
    // no music thread is left, then closes the device.
    ~CMidiPlayerHolder();
    CMidiPlayerHolder(const CMidiPlayerHolder&) = delete;
    CMidiPlayerHolder& operator=(const CMidiPlayerHolder&) = delete;

    // Any thread, no lock. The player with its open device, or null without one.
    CMidiPlayer* Player() const { return m_player.get(); }

    // Any thread, no lock. The process's player while it exists (g_midiPlayer), else null.
    static CMidiPlayerHolder* Current();

private:
    std::unique_ptr<CMidiPlayer> m_player; // set in the constructor, only read afterwards
};
