// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/FluidSynthOutput.h"
#include "platform/sound/RenderedSounds.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr DWORD kNoteOn60 = 0x91u | (60u << 8) | (127u << 16);
constexpr DWORD kRelease60 = 0x91u | (60u << 8);
constexpr int kAhead = 4096; // frames a held note is rendered ahead, short to splice often
constexpr int kSilent = 8;

// A synthesizer as the built-in one makes it.
struct Synth {
    Synth() {
        fluid_settings_setnum(settings, "synth.sample-rate", FluidSynthOutput::SampleRate());
        fluid_settings_setint(settings, "synth.polyphony", 16);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        synth = new_fluid_synth(settings);
        loaded = fluid_synth_sfload(synth, kSoundFont, 1) != FLUID_FAILED;
    }
    ~Synth() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    bool loaded = false;
};

// The messages rendered in one go, each applied at its block: what the synthesizer plays when
// nothing is kept, for frames frames. A synthesizer's very first note comes out a little
// different from every later one: one note is played out first.
std::vector<std::int16_t> Straight(const std::vector<RenderedSounds::Event>& events, int frames) {
    Synth fresh;
    std::vector<std::int16_t> out;
    std::vector<float> left(RenderedSounds::kBlockFrames), right(left.size());
    RenderedSounds::Apply(fresh.synth, kNoteOn60);
    RenderedSounds::Apply(fresh.synth, kRelease60);
    while (fluid_synth_get_active_voice_count(fresh.synth) > 0)
        fluid_synth_write_float(fresh.synth, int(left.size()), left.data(), 0, 1, right.data(), 0,
                                1);
    std::size_t next = 0;
    for (int frame = 0; frame < frames; frame += RenderedSounds::kBlockFrames) {
        for (; next < events.size() && events[next].frame <= frame; ++next)
            RenderedSounds::Apply(fresh.synth, events[next].message);
        fluid_synth_write_float(fresh.synth, int(left.size()), left.data(), 0, 1, right.data(), 0,
                                1);
        for (std::size_t k = 0; k < left.size(); ++k) {
            for (const float sample : {left[k], right[k]})
                out.push_back(std::int16_t(std::lrint(sample * 32767.0f)));
        }
    }
    return out;
}

// The same messages the way the player writes them: each run's sound from its last message on
// over what was written before, and a held note gone on where its sound ends.
std::vector<std::int16_t> Spliced(RenderedSounds& sounds,
                                  const std::vector<RenderedSounds::Event>& events) {
    std::vector<std::int16_t> out;
    std::vector<RenderedSounds::Event> run;
    const auto write = [&] {
        const auto sound = sounds.Find(run);
        const auto at = std::size_t(run.back().frame) * 2;
        out.resize(std::max(out.size(), at + sound->samples.size()), 0);
        std::copy(sound->samples.begin(), sound->samples.end(), out.begin() + long(at));
        std::fill(out.begin() + long(at + sound->samples.size()), out.end(), 0);
        return sound->goesOn;
    };
    // Where the last sound stops short of frame while it still sounds: it goes on.
    const auto goOnUntil = [&](int frame) {
        while (!run.empty() && sounds.Find(run)->goesOn) {
            const int end = run.back().frame + int(sounds.Find(run)->samples.size() / 2);
            if (end > frame)
                break;
            run.push_back({end, RenderedSounds::kGoOn});
            write();
        }
    };
    for (const RenderedSounds::Event& event : events) {
        goOnUntil(event.frame);
        run.push_back(event);
        write();
    }
    goOnUntil(std::numeric_limits<int>::max());
    return out;
}

struct RunCase {
    const char* label;
    std::vector<RenderedSounds::Event> events;
};

class RenderedRun : public testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        if (!m_synth.loaded)
            GTEST_SKIP() << "no SoundFont on this machine";
    }
    Synth m_synth;
};

// What is written, kept or rendered, spliced at each message and where a held note goes on, is
// sample for sample what the synthesizer plays for the messages straight through, up to where it
// falls silent.
TEST_P(RenderedRun, SoundsAsTheMessagesPlayedStraightThrough) {
    const RunCase& c = GetParam();
    RenderedSounds sounds(m_synth.synth, kAhead, kSilent);
    // Another note first, cut off sounding: a run starts from silence whatever came before.
    sounds.Find({{0, 0x91u | (64u << 8) | (100u << 16)}});
    const std::vector<std::int16_t> spliced = Spliced(sounds, c.events);
    const int rendered = sounds.Rendered();
    const std::vector<std::int16_t> straight =
        Straight(c.events, int(spliced.size() / 2) + 4 * RenderedSounds::kBlockFrames);
    ASSERT_GT(spliced.size(), std::size_t(c.events.back().frame) * 2);
    for (std::size_t k = 0; k < straight.size(); ++k) {
        const int written = k < spliced.size() ? spliced[k] : 0;
        // Past the written end the straight sound is below the silent level.
        ASSERT_LE(std::abs(written - int(straight[k])), k < spliced.size() ? 0 : kSilent)
            << "sample " << k << " (frame " << k / 2 << ")";
    }
    // Played again, the runs are found: nothing is rendered, and the same comes out.
    EXPECT_EQ(Spliced(sounds, c.events), spliced);
    EXPECT_EQ(sounds.Rendered(), rendered);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenderedRun,
    testing::Values(RunCase{"ReleasedAfterHalfASecond", {{0, kNoteOn60}, {11008, kRelease60}}},
                    RunCase{"ReleasedSoon", {{0, kNoteOn60}, {128, kRelease60}}},
                    RunCase{"ReleasedWhereAHeldStretchEnds",
                            {{0, kNoteOn60}, {kAhead, kRelease60}}},
                    RunCase{"ASecondNoteOverTheFirstsRelease",
                            {{0, kNoteOn60},
                             {2048, kRelease60},
                             {4096, 0x91u | (62u << 8) | (100u << 16)},
                             {6144, 0x91u | (62u << 8)}}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(RenderedSoundsOutOfSilence, AReleaseOfNothingIsNoSoundAtAll) {
    Synth synth;
    if (!synth.loaded)
        GTEST_SKIP() << "no SoundFont on this machine";
    RenderedSounds sounds(synth.synth, kAhead, kSilent);
    const auto sound = sounds.Find({{0, kRelease60}});
    EXPECT_TRUE(sound->samples.empty());
    EXPECT_FALSE(sound->goesOn);
}

} // namespace
