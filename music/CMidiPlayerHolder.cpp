// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "music/CMidiPlayerHolder.h"

#include "music/MusicThread.h"
#include "platform/kernel/Kernel.h"
#include "platform/sound/MidiOut.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

std::atomic<CMidiPlayerHolder*> s_current{nullptr};

} // namespace

CMidiPlayerHolder::CMidiPlayerHolder(Device device) {
    try {
        if (device == Device::Open)
            m_player = std::make_unique<CMidiPlayer>();
    } catch (const std::runtime_error& error) {
        // Silence that the user asked for is no failure to tell.
        if (!MidiOutSilenceChosen())
            std::fprintf(stderr, "%s\n", error.what());
    }
    // Reached even when opening failed, so Current() can return a holder whose Player() is null.
    s_current.store(this);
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
