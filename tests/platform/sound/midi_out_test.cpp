// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/MidiOut.h"

#include "platform/sound/FluidSynthOutput.h"

#include "tests/support/RecordingMidiDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Checks the MIDI output calls against recording devices put in place of the machine's own, then
// the listing of the real outputs when the SoundFont is missing. The table-driven test installs
// three devices, sets SKELVOR_MIDI_DEVICE, opens device 0 and looks at which recorder got the
// message. The setting and the device list are shared by the whole process, so the fixture clears
// the setting before each test, and clears it and resets the list afterwards.
struct ChoiceCase {
    const char* label;
    const char* setting; // SKELVOR_MIDI_DEVICE, null for unset
    bool alphaOpens;
    bool betaOpens;
    // Stays 3 when the chosen output fails to open, and is 0 when the setting is "none" or matches
    // no output.
    UINT expectedCount;
    const char* expectedOpened; // name of the device that device 0 opens; null: none opens
};

// The outputs of a test, under no SKELVOR_MIDI_DEVICE choice but the test's own.
class MidiOut : public testing::Test {
protected:
    void SetUp() override { unsetenv("SKELVOR_MIDI_DEVICE"); }
    void TearDown() override {
        unsetenv("SKELVOR_MIDI_DEVICE");
        ResetMidiOutDevicesForTesting();
    }
};

// Takes only the parameter interface, since MidiOut already derives from testing::Test and
// TestWithParam would bring in a second one.
class MidiOutChoice : public MidiOut, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(MidiOutChoice, DeviceZeroIsTheChosenOrFirstOpeningOutput) {
    const ChoiceCase& c = GetParam();
    auto alpha = std::make_shared<RecordingMidiDevice>("Alpha", c.alphaOpens);
    auto beta = std::make_shared<RecordingMidiDevice>("Beta Synth", c.betaOpens);
    auto through = std::make_shared<RecordingMidiDevice>("Midi Through Port-0", true);
    // The order matters: an index setting counts from 0 in this list, so "1" is Beta Synth and "3"
    // is just past the end.
    SetMidiOutDevicesForTesting({alpha, beta, through});
    if (c.setting)
        setenv("SKELVOR_MIDI_DEVICE", c.setting, 1);

    ASSERT_EQ(midiOutGetNumDevs(), c.expectedCount);
    HMIDIOUT out = nullptr;
    const MMRESULT result = midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL);
    // Covers both an empty listing and a chosen output that fails. The return also keeps a null
    // name out of the comparison below.
    if (!c.expectedOpened) {
        EXPECT_NE(result, MMSYSERR_NOERROR);
        EXPECT_EQ(out, nullptr);
        // Midi Through would have opened, so a count of 0 shows that a failed choice does not fall
        // back to it.
        EXPECT_EQ(through->m_opened, 0);
        return;
    }
    ASSERT_EQ(result, MMSYSERR_NOERROR);
    ASSERT_NE(out, nullptr);
    // The status is in the low byte: 0x91 is note on, second channel, then key 0x3C (60) and
    // velocity 0x7F (127).
    EXPECT_EQ(midiOutShortMsg(out, 0x7F3C91), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);

    for (const auto& device : {alpha, beta, through}) {
        const bool opened = device->Name() == c.expectedOpened;
        const auto messages = device->Messages();
        // Stops the test on a wrong count, so messages[0] below is there to read.
        ASSERT_EQ(messages.size(), opened ? 1u : 0u) << device->Name();
        if (opened) {
            EXPECT_EQ(messages[0].value, 0x7F3C91u);
            EXPECT_FALSE(device->m_open) << "closed with its handle";
        }
    }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, MidiOutChoice,
    testing::Values(ChoiceCase{"Unset", nullptr, true, true, 3, "Alpha"},
                    ChoiceCase{"UnsetFirstFails", nullptr, false, true, 3, "Beta Synth"},
                    ChoiceCase{"UnsetNoneOpen", nullptr, false, false, 3, "Midi Through Port-0"},
                    ChoiceCase{"Index", "1", true, true, 3, "Beta Synth"},
                    ChoiceCase{"NameAnyCase", "bETA", true, true, 3, "Beta Synth"},
                    ChoiceCase{"ChosenFailsNoFallback", "beta", true, false, 3, nullptr},
                    ChoiceCase{"None", "none", true, true, 0, nullptr},
                    ChoiceCase{"IndexOutOfRange", "3", true, true, 0, nullptr},
                    ChoiceCase{"UnknownName", "timidity", true, true, 0, nullptr}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(MidiOut, RefusesBadArguments) {
    SetMidiOutDevicesForTesting({std::make_shared<RecordingMidiDevice>()});
    ASSERT_EQ(midiOutGetNumDevs(), 1u);
    HMIDIOUT out = nullptr;
    // With one device listed, 0 is the only valid number and 1 the first one refused.
    EXPECT_EQ(midiOutOpen(&out, 1, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, 0x00030000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(midiOutShortMsg(nullptr, 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

// Without its SoundFont the built-in synthesizer is no output: the listing goes on with the
// machine's other outputs, and says once, whatever the number of listings, what to install.
TEST_F(MidiOut, WithoutTheSoundFontSaysOnceWhatToInstallAndListsTheRest) {
    // The baseline has to be counted before the SoundFont path is replaced.
    const UINT withSoundFont = midiOutGetNumDevs();
    const std::string missing = testing::TempDir() + "/no-such-soundfont.sf2";
    SetSoundFontForTesting(missing);
    testing::internal::CaptureStderr();
    const UINT count = midiOutGetNumDevs();
    EXPECT_EQ(midiOutGetNumDevs(), count);
    const std::string said = testing::internal::GetCapturedStderr();
    // With the synthesizer available, exactly one output goes: 3 before means 2 now, and 2 + 1 is
    // 3 again.
    EXPECT_EQ(count + (FluidSynthOutput::Available() ? 1u : 0u), withSoundFont);
    // Two listings ran during the capture, so a single newline means the second added nothing.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("SoundFont " + missing + " is missing"), std::string::npos) << said;
    EXPECT_NE(said.find("(Debian package timgm6mb-soundfont)"), std::string::npos) << said;
    // Silence that was asked for is told nothing.
    ResetMidiOutDevicesForTesting();
    // Set again after the reset, so that the file is missing here too and the quiet is owed to
    // "none".
    SetSoundFontForTesting(missing);
    setenv("SKELVOR_MIDI_DEVICE", "none", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
