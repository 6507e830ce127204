// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "music/CMidiPlayerHolder.h"

#include "music/MusicThread.h"
#include "platform/base/ProgramInfo.h"
#include "platform/kernel/Kernel.h"
#include "platform/sound/MidiOut.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

std::atomic<CMidiPlayerHolder*> s_current{nullptr};

// After the player's own text: what it means for the game, and what gives it music.
constexpr const char* kWithoutMusic =
    "%s: the game goes on without music; to hear it, install the SoundFont (timgm6mb-soundfont) "
    "and run a sound server (PulseAudio or PipeWire), or choose another output with "
    "SKELVOR_MIDI_DEVICE (see skelvor(6))\n";

} // namespace

CMidiPlayerHolder::CMidiPlayerHolder(Device device) : m_device(device) {
    if (m_device == Device::Open)
        Open();
    s_current.store(this);
}

CMidiPlayer* CMidiPlayerHolder::OpenForWindow() {
    if (m_device == Device::WithWindow) {
        m_device = Device::Open;
        Open();
    }
    return m_player.get();
}

void CMidiPlayerHolder::Open() {
    try {
        m_player = std::make_unique<CMidiPlayer>();
    } catch (const std::runtime_error& error) {
        // Silence that the user asked for is no failure to tell.
        if (!MidiOutSilenceChosen()) {
            std::fprintf(stderr, "%s\n", error.what());
            std::fprintf(stderr, kWithoutMusic, GetProgramInfo().command.c_str());
        }
    }
}

CMidiPlayerHolder::~CMidiPlayerHolder() {
    StopMusic();
    // The flag must be cleared first, since the tune loops and this wait has no limit. m_player is
    // destroyed after this body, so the device outlasts the last thread that plays on it.
    WaitForMusicThreads(INFINITE);
    CMidiPlayerHolder* self = this;
    // Clears the pointer only if it still names this holder.
    s_current.compare_exchange_strong(self, nullptr);
}

CMidiPlayerHolder* CMidiPlayerHolder::Current() {
    return s_current.load();
}
