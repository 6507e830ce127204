// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The program's process-wide objects, constructed in this order before main runs and destroyed
// in the reverse order after it returns.

#include "app/CSkelvorApp.h"
#include "music/CMidiPlayerHolder.h"
#include "platform/base/ProgramInfo.h"
#include "res/SkelvorProgram.h"

// First the program's names, which the platform uses from the MIDI player's start on (the
// variable that chooses the device, the sequencer client's name); the application object tells
// them again.
const bool g_programNamed = (SetProgramInfo(SkelvorProgram()), true);
// Then the MIDI player: it exists before the application object, opens its device when the
// window is made (a start that only answers, as --help, or hands its file over to the running
// instance opens no sound output and says nothing of one), and closes the device only after the
// application object is gone and the music thread has ended.
CMidiPlayerHolder g_midiPlayer(CMidiPlayerHolder::Device::WithWindow);
CSkelvorApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
