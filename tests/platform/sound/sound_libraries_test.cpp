// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/SoundLibraries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Whether a library whose file name begins with prefix is mapped into this process.
bool Mapped(const std::string& prefix) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + prefix) != std::string::npos;
}

// The program is not linked with the sound libraries: each is opened by the first call of its
// table's loader, and a table comes back only with every function it names bound (a misspelt
// name would leave it null). In the order of their dependencies, so that each is new: FluidSynth
// brings ALSA and PulseAudio, RtMidi and libcanberra bring ALSA.
TEST(SoundLibraries, EachIsOpenedByTheFirstCallOfItsLoaderWithAllItsFunctions) {
    const struct {
        const char* file;
        std::function<const void*()> load;
    } cases[] = {
        {"libasound.so", [] { return SoundLibraries::LoadAlsa(); }},
        {"libpulse.so", [] { return SoundLibraries::LoadPulse(); }},
        {"librtmidi.so", [] { return SoundLibraries::LoadRtMidi(); }},
        {"libcanberra.so", [] { return SoundLibraries::LoadCanberra(); }},
        {"libfluidsynth.so", [] { return SoundLibraries::LoadFluidSynth(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(Mapped(c.file));
        const void* table = c.load();
        EXPECT_NE(table, nullptr);
        EXPECT_TRUE(Mapped(c.file));
        EXPECT_EQ(c.load(), table); // opened once
    }
}

// What a start says when a library cannot be had: which file, why, what goes without it and the
// package to install.
TEST(SoundLibraries, AMissingLibraryIsToldWithItsFileWhyWhatIsLostAndItsPackage) {
    const std::string text = SoundLibraries::OpenFailureText(
        "libskelvor-absent.so.1", "libskelvor-absent1", "the built-in synthesizer stays silent");
    EXPECT_NE(text.find(": the sound library libskelvor-absent.so.1 cannot be opened ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("libskelvor-absent.so.1: cannot open shared object file"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("): the built-in synthesizer stays silent (Debian package "
                        "libskelvor-absent1)"),
              std::string::npos)
        << text;
    EXPECT_EQ(SoundLibraries::OpenFailureText("libc.so.6", "libc6", "nothing"), "");
}

} // namespace
