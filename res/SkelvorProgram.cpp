// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "res/SkelvorProgram.h"

// Keeps the program's names, version, usage text and environment variable names in one constant
// record and hands it out by reference. A program's entry point passes it to SetProgramInfo before
// anything else runs, as the tests' main does, so the tests run under the same names as the
// program.
const ProgramInfo& SkelvorProgram() {
    // Built once, on the first call. The values have no field names here and are matched by
    // position, so a new one must go where ProgramInfo expects it. The usage lines are adjacent
    // literals that join into one string: a stray comma between two of them would shift the values
    // after it. The command line tests look for pieces of this text, such as "--cpus LIST". The 16
    // near the end covers the 14 threads its comment counts (1 + 1 + 1 + 10 + 1) and leaves two
    // over.
    static const ProgramInfo info{
        "Skelvor",
        "skelvor",
        SKELVOR_VERSION,
        "Usage: skelvor [OPTION]... [FILE.skv]\n"
        "Steer the runner dot around the turning globes; every animated thing draws from a\n"
        "thread of its own. FILE.skv is a Skelv document to open; when Skelvor already runs,\n"
        "the running instance opens it.\n"
        "\n"
        "Options:\n"
        "  -h, --help        show this help and exit\n"
        "      --version     show the version and exit\n"
        "      --trace FILE  write a trace of every thread to FILE (Trace Event Format, for\n"
        "                    a viewer such as speedscope) when a game stops and at exit\n"
        "      --stats       at exit, print per thread its id, priority, steps, steps per\n"
        "                    second, and the median and 99th percentile of how late it woke,\n"
        "                    of its lock wait and of its lock hold\n"
        "      --watch       show the threads live in a window of their own beside the game:\n"
        "                    the level each asked for and got, its CPU use, how long it waited\n"
        "                    for a CPU and how late it woke\n"
        "      --cpus LIST   run the whole process on these CPUs only (such as 0, 0-1, 0,2-3)\n"
        "      --load N      start N busy threads at normal priority that compete with the\n"
        "                    drawing threads for the CPU (0 to 256)\n"
        "      --            end of options: what follows is a file name\n"
        "\n"
        "Qt's own options are accepted too, before \"--\", each value after a space or an \"=\":\n"
        "  -platform NAME  -platformpluginpath PATH  -platformtheme NAME  -plugin NAME\n"
        "  -display DISPLAY  -qwindowgeometry GEOMETRY (or -geometry)  -qwindowtitle TITLE\n"
        "  (or -title)  -qwindowicon FILE (or -icon)  -name NAME  -visual VISUAL  -style STYLE\n"
        "  -stylesheet FILE  -session ID  -reverse  -widgetcount  -nograb  -dograb\n"
        "\n"
        "Environment:\n"
        "  SKELVOR_MIDI_DEVICE  the MIDI output to play the music on: its index, or its name;\n"
        "                       0 (the default) is the first that opens; \"none\" for silence\n"
        "  SKELVOR_TRACE        the trace file, when --trace does not name one\n",
        "SKELVOR_MIDI_DEVICE",
        "SKELVOR_TRACE",
        // The window system's, the music's, the runner, ten globes and the bell, and some to
        // spare.
        16,
        "the game",
        "Game;",
    };
    return info;
}
