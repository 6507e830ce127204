// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The program's process-wide objects, constructed in this order before main runs and destroyed
// in the reverse order after it returns.

#include "app/CSkelvorApp.h"
#include "music/CMidiPlayerHolder.h"
#include "platform/base/ProgramInfo.h"
#include "platform/shell/CCommandLineInfo.h"
#include "res/SkelvorProgram.h"

// First the program's names, which the platform uses from the MIDI player's start on (the
// variable that chooses the device, the sequencer client's name); the application object tells
// them again.
const bool g_programNamed = (SetProgramInfo(SkelvorProgram()), true);
// Then the MIDI player: its device is open before the application object exists, and it closes
// the device only after that object is gone and the music thread has ended. A command line that
// asks only for an answer (--help, --version, a usage error) opens no sound output.
CMidiPlayerHolder g_midiPlayer(CCommandLineInfo::ForProcess().AnswersOnly()
                                   ? CMidiPlayerHolder::Device::None
                                   : CMidiPlayerHolder::Device::Open);
CSkelvorApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
