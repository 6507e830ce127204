// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "music/MusicThread.h"
#include "platform/sound/FluidSynthOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Power of one frequency in a stretch of samples (Goertzel's filter).
double Goertzel(const float* samples, std::size_t count, double frequency, double rate) {
    // Twice the cosine of the phase step per sample; the frequency need not fit a whole number of
    // cycles into the stretch.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double s0 = samples[n] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude comes from the last two states alone, with no complex arithmetic. It
    // is not divided by count, so only stretches of the same length compare.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Equal temperament around note 69 at 440 Hz, 12 notes to the octave: note 60 gives 440 *
// 2^(-9/12), about 261.6 Hz.
double NoteFrequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// One cycle of the tune rendered by the built-in synthesizer, each row sent at its time.
class BuiltInSynthesizer : public testing::Test {
protected:
    void SetUp() override {
        if (!FluidSynthOutput::Available())
            GTEST_SKIP() << "no SoundFont on this machine";
        ASSERT_TRUE(m_synth.Open());
        m_rate = m_synth.SampleRate();
        ASSERT_GT(m_rate, 0);
        for (const TuneEvent& row : g_tune) {
            // Rendering up to the row's time first makes its message take effect from that sample
            // on; sent earlier, it would already sound in the samples before.
            RenderUntil(row.time);
            m_synth.Send(0x90u | row.channel | (DWORD(row.note) << 8) |
                         (DWORD(row.velocity) << 16));
        }
        // Leaves samples past the last row, since Stretch checks no bounds: 90 ms taken from 10 ms
        // after a row end 100 ms after it, within these 200.
        RenderUntil(g_tune.back().time + 200);
    }
    // GoogleTest calls this after a skipped SetUp too, so Close also meets a synthesizer that was
    // not opened.
    void TearDown() override { m_synth.Close(); }

    void RenderUntil(DWORD ms) {
        // Counted from the start of the tune rather than from the last call, so rounding down does
        // not add up over the rows. A row at the same time as the one before adds no frames.
        const auto frames = std::size_t(ms * m_rate / 1000);
        if (frames <= m_left.size())
            return;
        const std::size_t from = m_left.size();
        m_left.resize(frames);
        std::vector<float> right(frames - from);
        ASSERT_TRUE(m_synth.Render(m_left.data() + from, right.data(), int(frames - from)));
    }
    // The samples from ms on, for lengthMs.
    std::pair<const float*, std::size_t> Stretch(DWORD ms, DWORD lengthMs) const {
        const auto from = std::size_t(ms * m_rate / 1000);
        return {m_left.data() + from, std::size_t(lengthMs * m_rate / 1000)};
    }

    FluidSynthOutput m_synth{FluidSynthOutput::Sound::IntoBuffer};
    double m_rate = 0;
    std::vector<float> m_left;
};

TEST_F(BuiltInSynthesizer, SoundsEachNoteOfThePhraseAtItsPitchInOrder) {
    const int notes[] = {60, 61, 62};
    int heard = 0;
    for (const TuneEvent& row : g_tune) {
        if (row.velocity == 0)
            continue;
        // Just after the attack, within the shortest note's 100 ms.
        const auto [samples, count] = Stretch(row.time + 10, 90);
        // Notes 60 and 61 lie about 15.6 Hz apart, and 90 ms tells apart roughly 1 / 0.09 = 11 Hz,
        // so a much shorter stretch would blur neighbouring notes.
        double power[3];
        for (int k = 0; k < 3; ++k)
            power[k] = Goertzel(samples, count, NoteFrequency(notes[k]), m_rate);
        const int loudest = int(std::max_element(power, power + 3) - power);
        EXPECT_EQ(notes[loudest], row.note) << "at " << row.time << " ms";
        EXPECT_EQ(row.note, notes[heard]) << "the phrase's order";
        ++heard;
    }
    EXPECT_EQ(heard, 3);
}

// The mean square, so stretches of different lengths compare; an empty one would divide zero by
// zero.
double Energy(std::pair<const float*, std::size_t> stretch) {
    double sum = 0;
    for (std::size_t n = 0; n < stretch.second; ++n)
        sum += double(stretch.first[n]) * stretch.first[n];
    return sum / double(stretch.second);
}

TEST_F(BuiltInSynthesizer, IsSilentBeforeTheFirstNoteAndSoundsAfterIt) {
    const auto energy = Energy;
    const double before = energy(Stretch(0, 90));
    const double during = energy(Stretch(g_tune[0].time + 10, 90));
    EXPECT_LT(before, 1e-9);
    EXPECT_GT(during, 1e-5);
}

// Opening returns before the SoundFont is loaded: a note sent at once must still sound, from the
// first samples on.
TEST(BuiltInSynthesizerOpening, PlaysANoteSentBeforeItWasReady) {
    if (!FluidSynthOutput::Available())
        GTEST_SKIP() << "no SoundFont on this machine";
    FluidSynthOutput synth{FluidSynthOutput::Sound::IntoBuffer};
    ASSERT_TRUE(synth.Open());
    synth.Send(0x90u | 1u | (60u << 8) | (127u << 16));
    const int frames = FluidSynthOutput::SampleRate() / 10;
    const auto count = std::size_t(frames);
    std::vector<float> left(count), right(count);
    ASSERT_TRUE(synth.Render(left.data(), right.data(), frames));
    EXPECT_GT(Energy({left.data(), left.size()}), 1e-5);
    synth.Close();
}

// A SoundFont that is there but does not load: no sound, and one line on stderr that names the
// file and says why.
struct BrokenCase {
    const char* label;
    std::string contents;
    const char* why;
};

class BrokenSoundFont : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSoundFont, SaysOnceWhyTheMusicIsSilent) {
    const BrokenCase& c = GetParam();
    const std::string path = testing::TempDir() + "/broken.sf2";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the synthesizer opens it.
    std::ofstream(path, std::ios::binary) << c.contents;
    testing::internal::CaptureStderr();
    {
        FluidSynthOutput synth(FluidSynthOutput::Sound::IntoBuffer, path);
        ASSERT_TRUE(synth.Open());
        synth.Send(0x90u | (60u << 8) | (100u << 16));
        std::vector<float> left(256), right(256);
        EXPECT_FALSE(synth.Render(left.data(), right.data(), 256));
        // A second failing render must not repeat the message, which the count of one newline
        // below checks.
        EXPECT_FALSE(synth.Render(left.data(), right.data(), 256));
        synth.Send(0x80u | (60u << 8));
        synth.Close();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the SoundFont " + path + " does not load ("), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    std::remove(path.c_str());
}

// CutShort gives its length of 16 because the literal holds zero bytes that would otherwise end
// the string early. Its size field says 0x10 = 16 bytes after the first 8, hence the 24 expected,
// while only 16 are there.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenSoundFont,
    testing::Values(BrokenCase{"NoSoundFont", "RIFF, but no SoundFont", "RIFF sfbk"},
                    // The header of one, and less after it than the header says.
                    BrokenCase{"CutShort", std::string("RIFF\x10\0\0\0sfbkLIST", 16),
                               "cut short: 16 of its 24 bytes"}),
    [](const auto& test) { return std::string(test.param.label); });

} // namespace
