// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: what the sound libraries share.

#include <atomic>
#include <string>

// Any thread, before a sound library is first used. Silences the libraries' own messages on
// stderr (ALSA's, FluidSynth's): the program says itself, once, why it plays no music.
void QuietSoundLibraries();
// Any thread. The last error FluidSynth reported on the calling thread since the last call, or
// an empty string; it is kept for the program to say, not printed.
std::string TakeSynthesizerError();
// A thread of a sound library's, no lock: from now on an error that FluidSynth reports on the
// calling thread also sets *flag (FluidSynth's audio drivers report one as their thread ends).
void FlagSynthesizerErrorsOfThisThread(std::atomic<bool>* flag);
