#include "music/CMidiPlayer.h"
#include "music/CMidiPlayerHolder.h"
#include "music/MusicThread.h"
#include "platform/kernel/Kernel.h"
#include "platform/trace/Trace.h"

#include "RecordingMidiDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = RecordingMidiDevice::Clock;

// How late a send may be: the 10 ms poll plus a sleep's overshoot, generous for a loaded
// two-core machine under a sanitizer.
constexpr auto kSendSlack = 150ms;

DWORD NoteOn(const TuneEvent& row) {
    return 0x90u | row.channel | (DWORD(row.note) << 8) | (DWORD(row.velocity) << 16);
}

long long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Expects the tune's rows in order from row 0, and each send after the one before (the first
// after start) by the table's interval: never sooner, and late by at most one send's slack.
void ExpectSchedule(const std::vector<RecordingMidiDevice::Message>& messages,
                    Clock::time_point start, std::size_t count) {
    ASSERT_GE(messages.size(), count);
    Clock::time_point previousAt = start;
    DWORD previousTime = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const TuneEvent& row = g_tune[k % g_tune.size()];
        EXPECT_EQ(messages[k].value, NoteOn(row)) << "send " << k;
        // Row 0 of a later cycle follows row 6 by row 0's time.
        const DWORD interval = k % g_tune.size() == 0 ? row.time : row.time - previousTime;
        const auto gap = messages[k].at - previousAt;
        // The tick counter counts whole milliseconds: a gap may look up to 1 ms short.
        EXPECT_GE(Ms(gap), static_cast<long long>(interval) - 1) << "send " << k;
        EXPECT_LE(gap, std::chrono::milliseconds(interval) + kSendSlack) << "send " << k;
        previousAt = messages[k].at;
        previousTime = row.time;
    }
}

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

TEST_F(Music, LoopsTheTuneFromTheStartOfTheThread) {
    CMidiPlayerHolder holder;
    ASSERT_NE(holder.Player(), nullptr);
    const auto start = Clock::now();
    StartMusic(holder.Player());
    // One cycle and the first row of the next.
    ASSERT_TRUE(m_device->WaitFor(g_tune.size() + 1));
    StopMusic();
    ASSERT_TRUE(WaitForMusicThreads(30000));
    ExpectSchedule(m_device->Messages(), start, g_tune.size() + 1);
}

TEST_F(Music, StoppingWhileANoteSoundsSendsNoRelease) {
    CMidiPlayerHolder holder;
    StartMusic(holder.Player());
    ASSERT_TRUE(m_device->WaitFor(1));
    // Row 1, the release, is due 500 ms after row 0.
    StopMusic();
    ASSERT_TRUE(WaitForMusicThreads(30000));
    const auto messages = m_device->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].value, NoteOn(g_tune[0]));
}

// A tick counter 500 ms short of its wrap: the counter wraps between rows 0 and 1.
std::atomic<DWORD> s_tickOffset{0};
DWORD TicksNearWrap() {
    return GetTickCount() + s_tickOffset.load();
}

TEST_F(Music, KeepsTheScheduleAcrossTheTickCountersWrap) {
    CMidiPlayer player;
    s_tickOffset = DWORD(0xFFFFFFFFu - 500u - GetTickCount());
    g_bMusicOn = TRUE;
    const auto start = Clock::now();
    std::thread music([&] { PlayTune(&player, TicksNearWrap); });
    const bool arrived = m_device->WaitFor(g_tune.size() + 1);
    g_bMusicOn = FALSE;
    music.join();
    ASSERT_TRUE(arrived);
    ExpectSchedule(m_device->Messages(), start, g_tune.size() + 1);
}

// A tick counter that moves 50 ms at every reading.
std::atomic<DWORD> s_fakeTicks{0};
DWORD FiftyMsTicks() {
    return s_fakeTicks.fetch_add(50);
}

// Each message sent is in the trace with how late it came against its time in the table, the
// lateness of the sends before it included, since nothing catches up.
TEST_F(Music, TheTraceHasEachMessageWithItsLatenessAgainstTheTable) {
    CMidiPlayer player;
    trace::Start();
    g_bMusicOn = TRUE;
    std::thread music([&] { PlayTune(&player, FiftyMsTicks); });
    const bool arrived = m_device->WaitFor(3);
    g_bMusicOn = FALSE;
    music.join();
    ASSERT_TRUE(arrived);
    std::vector<std::pair<std::string, long>> sent;
    for (const auto& t : trace::Take().threads)
        for (const auto& e : t.events)
            sent.emplace_back(e.site->name, long(e.arg1.Int()));
    trace::StopForTesting();
    // Ticks 0, 50, 100, 150 …: row 0 (due at 100) goes at 150; row 1 (due 500 ms later) at 700,
    // 100 ms after its table time of 600; row 2 at 1250, 150 ms after 1100.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::pair<std::string, long>{"MIDI note on", 50}));
    EXPECT_EQ(sent[1], (std::pair<std::string, long>{"MIDI note off", 100}));
    EXPECT_EQ(sent[2], (std::pair<std::string, long>{"MIDI note on", 150}));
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

TEST_P(SilentMusic, TellsWhyOnceAndPlaysOnWithoutADevice) {
    const SilentCase& c = GetParam();
    SetMidiOutDevicesForTesting({std::make_shared<RecordingMidiDevice>("Synth", c.deviceOpens)});
    if (c.setting)
        setenv("SKELVOR_MIDI_DEVICE", c.setting, 1);
    testing::internal::CaptureStderr();
    {
        CMidiPlayerHolder holder;
        EXPECT_EQ(holder.Player(), nullptr);
        EXPECT_EQ(CMidiPlayerHolder::Current(), &holder);
        StartMusic(holder.Player());
        // The thread runs its loop without a device until it is stopped.
        EXPECT_FALSE(WaitForMusicThreads(50));
        StopMusic();
        EXPECT_TRUE(WaitForMusicThreads(30000));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.text) + "\n");
}

INSTANTIATE_TEST_SUITE_P(NoOutput, SilentMusic,
                         testing::Values(SilentCase{"SettingNone", "none", true,
                                                    "No MIDI output devices"},
                                         SilentCase{"DeviceWillNotOpen", nullptr, false,
                                                    "Wan't open MIDI output device"}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
