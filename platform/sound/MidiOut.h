// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// MIDI output: the device count, open, short message and close of the window system's
// multimedia services, over the outputs this machine has. In order: the built-in General MIDI
// synthesizer, then each ALSA sequencer output port, pass-through ports last. Device 0 is the
// first of them that opens. Without its SoundFont the synthesizer is not listed, and the first
// listing says so on stderr, naming the package that installs it.
//
// The program's environment variable (ProgramInfo::midiDeviceVariable) chooses another device 0: an
// index into that list or a part of a device's name (any case); "none" (or a choice that matches
// nothing) leaves no device at all.

#include "platform/base/WinTypes.h"
#include "platform/sound/MidiOutDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using MMRESULT = UINT;
using DWORD_PTR = std::uintptr_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;

// The only way of being told about the output that is offered: none.
inline constexpr DWORD CALLBACK_NULL = 0x00000000;

class MidiOutHandle;
using HMIDIOUT = MidiOutHandle*;

// Main thread. Lists the outputs anew and returns how many there are.
UINT midiOutGetNumDevs();
// Main thread. Whether the last listing had no device because the user asked for none ("none"),
// so that there is nothing to tell.
bool MidiOutSilenceChosen();
// Main thread. Opens device deviceId of the last listing (listing first if there was none);
// *midiOut is set on MMSYSERR_NOERROR and left alone otherwise. Only CALLBACK_NULL is taken.
MMRESULT midiOutOpen(HMIDIOUT* midiOut, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
// The one sending thread, no lock. Sends a short message; MMSYSERR_INVALHANDLE for null.
MMRESULT midiOutShortMsg(HMIDIOUT midiOut, DWORD message);
// Main thread, once nothing sends on the handle any more. Closes and frees the handle.
MMRESULT midiOutClose(HMIDIOUT midiOut);

// Main thread, for tests. From now on the listing is exactly these outputs, in this order, each
// under the same choice; ResetMidiOutDevicesForTesting brings back the real
// outputs.
void SetMidiOutDevicesForTesting(std::vector<std::shared_ptr<MidiOutDevice>> devices);
void ResetMidiOutDevicesForTesting();
// Main thread, for tests. The machine's outputs are listed with this file as the built-in
// synthesizer's SoundFont, until ResetMidiOutDevicesForTesting.
void SetSoundFontForTesting(std::string path);
