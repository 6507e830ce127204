// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The process-wide MIDI player, g_midiPlayer, in the form the program defines it: it opens the
// device when constructed or when the program's window is made, and a device that cannot be had
// is told once on stderr, with what to try, and leaves the program playing silently. Defined in
// the program's main.cpp just before the application object, so that it is constructed before
// that object and destroyed after it.

#include "music/CMidiPlayer.h"

#include <cstdint>
#include <memory>

class CMidiPlayerHolder {
public:
    enum class Device {
        Open,       // open the MIDI output, as the program does for a start with a window
        None,       // open nothing: the start only prints an answer (--help, a usage error)
        WithWindow, // open it in OpenForWindow: a start that makes no window opens nothing
    };

    // Main thread, before the application object. Becomes the process's player.
    explicit CMidiPlayerHolder(Device device = Device::Open);
    // Main thread, after the application object. Stops the music if it still plays, waits until
    // no music thread is left, then closes the device.
    ~CMidiPlayerHolder();
    CMidiPlayerHolder(const CMidiPlayerHolder&) = delete;
    CMidiPlayerHolder& operator=(const CMidiPlayerHolder&) = delete;

    // Main thread, as the program's window is made. Opens the device the first time where the
    // holder was made WithWindow; the player, or null without one.
    CMidiPlayer* OpenForWindow();

    // Any thread, no lock, once the player is open (the constructor, or OpenForWindow before the
    // music thread starts). The player with its open device, or null without one.
    CMidiPlayer* Player() const { return m_player.get(); }

    // Any thread, no lock. The process's player while it exists (g_midiPlayer), else null.
    static CMidiPlayerHolder* Current();

private:
    // Main thread. Opens the device; a failure is told on stderr.
    void Open();

    Device m_device;                       // WithWindow until OpenForWindow has opened it
    std::unique_ptr<CMidiPlayer> m_player; // set by Open on the main thread, only read afterwards
};
