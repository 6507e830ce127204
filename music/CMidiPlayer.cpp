// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "music/CMidiPlayer.h"

#include <stdexcept>

CMidiPlayer::CMidiPlayer() {
    m_nDevices = WORD(midiOutGetNumDevs());
    if (m_nDevices == 0)
        throw std::runtime_error("No MIDI output devices");
    if (midiOutOpen(&m_hMidiOut, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        throw std::runtime_error("Wan't open MIDI output device");
}

CMidiPlayer::~CMidiPlayer() {
    if (m_hMidiOut)
        midiOutClose(m_hMidiOut);
}

void CMidiPlayer::SendNote(std::int16_t channel, std::int16_t note, std::int16_t velocity) {
    // Packs the message low byte first: status 0x90 with the channel, then note, then velocity.
    // Channel 1, note 60, velocity 127 gives 0x007F3C91. Nothing is masked, so channel must lie in
    // 0..15 and the other two in 0..127.
    const DWORD message = (0x90 | DWORD(channel)) | (DWORD(note) << 8) | (DWORD(velocity) << 16);
    midiOutShortMsg(m_hMidiOut, message);
}
