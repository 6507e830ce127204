// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "music/CMidiPlayer.h"
#include "music/CMidiPlayerHolder.h"
#include "music/MusicThread.h"
#include "platform/kernel/Kernel.h"
#include "platform/trace/Trace.h"

#include "tests/support/RecordingMidiDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = RecordingMidiDevice::Clock;

DWORD NoteOn(const TuneEvent& row) {
    return 0x90u | row.channel | (DWORD(row.note) << 8) | (DWORD(row.velocity) << 16);
}

// A tick counter that only the tune's own polls move, so that a schedule plays in no time: each
// sleep moves it on by the time asked, once by a stall more (before send number stallBefore),
// and notes the tick of every send; it ends the tune after sends sends.
class FakeTicks {
public:
    FakeTicks(RecordingMidiDevice& device, DWORD start, std::size_t sends,
              std::size_t stallBefore = 0, DWORD stallMs = 0)
        : m_device(device), m_now(start), m_sends(sends), m_stallBefore(stallBefore),
          m_stallMs(stallMs) {}

    DWORD Now() const { return m_now; }
    void Sleep(DWORD ms) {
        const std::size_t sent = m_device.Messages().size();
        while (m_sentAt.size() < sent)
            m_sentAt.push_back(m_now);
        if (sent >= m_sends) {
            g_bMusicOn = FALSE;
            return;
        }
        m_now += ms;
        if (m_stallMs && sent == m_stallBefore) {
            m_now += m_stallMs;
            m_stallMs = 0;
        }
    }
    // Plays the tune on player until the last send.
    void Play(CMidiPlayer& player) {
        g_bMusicOn = TRUE;
        PlayTune(
            &player, [this] { return Now(); }, [this](DWORD ms) { Sleep(ms); });
    }

    std::vector<DWORD> m_sentAt;

private:
    RecordingMidiDevice& m_device;
    DWORD m_now;
    const std::size_t m_sends;
    const std::size_t m_stallBefore;
    DWORD m_stallMs;
};

class Music : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("SKELVOR_MIDI_DEVICE");
        SetMidiOutDevicesForTesting({m_device});
    }
    void TearDown() override {
        StopMusic();
        EXPECT_TRUE(WaitForMusicThreads(30000));
        unsetenv("SKELVOR_MIDI_DEVICE");
        ResetMidiOutDevicesForTesting();
    }

    std::shared_ptr<RecordingMidiDevice> m_device = std::make_shared<RecordingMidiDevice>();
};

struct PackCase {
    std::int16_t channel, note, velocity;
    DWORD message;
};

TEST_F(Music, SendNotePacksStatusChannelNoteAndVelocity) {
    const PackCase cases[] = {{1, 60, 127, 0x7F3C91},
                              {1, 62, 0, 0x003E91},
                              {0, 0, 0, 0x000090},
                              {15, 127, 127, 0x7F7F9F}};
    CMidiPlayer player;
    for (const PackCase& c : cases)
        player.SendNote(c.channel, c.note, c.velocity);
    const auto messages = m_device->Messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(messages[k].value, cases[k].message) << "case " << k;
}

TEST_F(Music, PlayerFailsWithTheSystemsTexts) {
    SetMidiOutDevicesForTesting({});
    try {
        CMidiPlayer player;
        ADD_FAILURE() << "opened without a device";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No MIDI output devices");
    }
    SetMidiOutDevicesForTesting({std::make_shared<RecordingMidiDevice>("Broken", false)});
    try {
        CMidiPlayer player;
        ADD_FAILURE() << "opened a device that does not open";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Wan't open MIDI output device");
    }
}

TEST_F(Music, TheThreadSendsTheFirstRowAfterItsTimeUntilStopped) {
    CMidiPlayerHolder holder;
    ASSERT_NE(holder.Player(), nullptr);
    const auto start = Clock::now();
    StartMusic(holder.Player());
    ASSERT_TRUE(m_device->WaitFor(1));
    StopMusic();
    ASSERT_TRUE(WaitForMusicThreads(30000));
    const auto messages = m_device->Messages();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0].value, NoteOn(g_tune[0]));
    // The tick counter counts whole milliseconds: the time may look up to 1 ms short.
    EXPECT_GE(messages[0].at - start, std::chrono::milliseconds(g_tune[0].time - 1));
}

TEST_F(Music, StoppingWhileANoteSoundsSendsNoRelease) {
    CMidiPlayer player;
    // The flag is cleared right after row 0; row 1, the release, was due 500 ms later.
    FakeTicks ticks(*m_device, 1000, 1);
    ticks.Play(player);
    const auto messages = m_device->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].value, NoteOn(g_tune[0]));
}

struct ScheduleCase {
    const char* label;
    DWORD start;             // the tick counter when the tune starts
    std::size_t stallBefore; // the send that a stall of stallMs makes late
    DWORD stallMs;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.label;
}

class TuneSchedule : public Music, public testing::WithParamInterface<ScheduleCase> {};

// The rows in order, cycle after cycle, each sent at the first poll after its time has passed,
// counted from the moment the send before it was actually made: a late send delays the ones
// after it, and nothing catches up.
TEST_P(TuneSchedule, SendsEachRowItsTimeAfterTheSendBeforeIt) {
    const ScheduleCase& c = GetParam();
    CMidiPlayer player;
    const std::size_t sends = 2 * g_tune.size() + 1;
    FakeTicks ticks(*m_device, c.start, sends, c.stallBefore, c.stallMs);
    ticks.Play(player);
    const auto messages = m_device->Messages();
    ASSERT_EQ(messages.size(), sends);
    ASSERT_EQ(ticks.m_sentAt.size(), sends);
    DWORD previousAt = c.start;
    DWORD previousTime = 0;
    for (std::size_t k = 0; k < sends; ++k) {
        const TuneEvent& row = g_tune[k % g_tune.size()];
        EXPECT_EQ(messages[k].value, NoteOn(row)) << "send " << k;
        // Row 0 of a later cycle follows row 6 by row 0's time.
        const DWORD interval = k % g_tune.size() == 0 ? row.time : row.time - previousTime;
        const DWORD gap = ticks.m_sentAt[k] - previousAt;
        const DWORD late = k == c.stallBefore ? c.stallMs : 0;
        EXPECT_GT(gap, interval) << "send " << k;
        EXPECT_LE(gap, interval + kTunePollMs + late) << "send " << k;
        previousAt = ticks.m_sentAt[k];
        previousTime = row.time;
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, TuneSchedule,
                         testing::Values(ScheduleCase{"FromTheStart", 1000, 0, 0},
                                         // The counter wraps between rows 0 and 1.
                                         ScheduleCase{"AcrossTheCountersWrap", 0xFFFFFFFFu - 500u,
                                                      0, 0},
                                         ScheduleCase{"AfterALateSend", 1000, 3, 250}),
                         [](const auto& test) { return std::string(test.param.label); });

// Each message sent is in the trace with how late it came against its time in the table, the
// lateness of the sends before it included, since nothing catches up.
TEST_F(Music, TheTraceHasEachMessageWithItsLatenessAgainstTheTable) {
    CMidiPlayer player;
    trace::Start();
    // Polls every 10 ms from 1000; the clock stands still for 600 ms after the first send.
    FakeTicks ticks(*m_device, 1000, 3, 1, 600);
    ticks.Play(player);
    std::vector<std::pair<std::string, long>> sent;
    for (const auto& t : trace::Take().threads)
        for (const auto& e : t.events)
            sent.emplace_back(e.site->name, long(e.arg1.Int()));
    trace::StopForTesting();
    // Row 0 (at 100 in the table) goes at the first poll past it, 110; row 1 (600) comes after
    // the stall, at 720; row 2 (1100) is due 500 ms after that send and goes at 1230.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, long>>{
                        {"MIDI note on", 10}, {"MIDI note off", 120}, {"MIDI note on", 130}}));
}

TEST_F(Music, PlayerOutlivingTheViewStillWaitsForTheThreadBeforeClosing) {
    {
        CMidiPlayerHolder holder;
        StartMusic(holder.Player());
        ASSERT_TRUE(m_device->WaitFor(1));
        // Destroyed with the music still on: it must stop the thread before closing the device.
    }
    EXPECT_TRUE(WaitForMusicThreads(0));
    EXPECT_FALSE(m_device->m_open);
    EXPECT_FALSE(m_device->m_sentWhileClosed);
    EXPECT_EQ(CMidiPlayerHolder::Current(), nullptr);
}

struct SilentCase {
    const char* label;
    const char* setting;
    bool deviceOpens;
    const char* text;
};

class SilentMusic : public Music, public testing::WithParamInterface<SilentCase> {};

// Silence asked for ("none") is told nothing; a device missing or refusing, once, why, and then
// in a line of the program's own that the game goes on and what gives it music. The program's
// player opens only with the window.
TEST_P(SilentMusic, TellsWhyOnceAndPlaysOnWithoutADevice) {
    const SilentCase& c = GetParam();
    auto device = std::make_shared<RecordingMidiDevice>("Synth", c.deviceOpens);
    SetMidiOutDevicesForTesting({device});
    if (c.setting)
        setenv("SKELVOR_MIDI_DEVICE", c.setting, 1);
    testing::internal::CaptureStderr();
    {
        CMidiPlayerHolder holder(CMidiPlayerHolder::Device::WithWindow);
        EXPECT_EQ(device->m_opened, 0);
        EXPECT_EQ(holder.OpenForWindow(), nullptr);
        EXPECT_EQ(holder.OpenForWindow(), nullptr);
        EXPECT_EQ(CMidiPlayerHolder::Current(), &holder);
        StartMusic(holder.Player());
        // The thread runs its loop without a device until it is stopped.
        EXPECT_FALSE(WaitForMusicThreads(50));
        StopMusic();
        EXPECT_TRUE(WaitForMusicThreads(30000));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    if (!*c.text) {
        EXPECT_EQ(said, "");
        return;
    }
    // The player's own text first, byte for byte, then one line, once.
    ASSERT_EQ(said.rfind(std::string(c.text) + "\n", 0), 0u) << said;
    const std::string next = said.substr(std::string(c.text).size() + 1);
    EXPECT_EQ(next.find('\n'), next.size() - 1) << said;
    for (const char* hint :
         {"goes on without music", "timgm6mb-soundfont", "sound server", "SKELVOR_MIDI_DEVICE"})
        EXPECT_NE(next.find(hint), std::string::npos) << hint << " in " << said;
}

TEST_F(Music, PlayerMadeWithTheWindowOpensTheDeviceOnlyThen) {
    CMidiPlayerHolder holder(CMidiPlayerHolder::Device::WithWindow);
    EXPECT_EQ(holder.Player(), nullptr);
    EXPECT_EQ(m_device->m_opened, 0);
    CMidiPlayer* player = holder.OpenForWindow();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(m_device->m_open);
    EXPECT_EQ(holder.OpenForWindow(), player);
    EXPECT_EQ(m_device->m_opened, 1);
}

INSTANTIATE_TEST_SUITE_P(NoOutput, SilentMusic,
                         testing::Values(SilentCase{"SettingNone", "none", true, ""},
                                         SilentCase{"ChoiceMatchesNothing", "no such synth", true,
                                                    "No MIDI output devices"},
                                         SilentCase{"DeviceWillNotOpen", nullptr, false,
                                                    "Wan't open MIDI output device"}),
                         [](const auto& test) { return std::string(test.param.label); });

} // namespace
