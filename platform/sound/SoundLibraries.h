// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: what the sound libraries share.

// Any thread, before a sound library is first used. Silences the libraries' own messages on
// stderr (ALSA's, FluidSynth's): the program says itself, once, why it plays no music.
void QuietSoundLibraries();
