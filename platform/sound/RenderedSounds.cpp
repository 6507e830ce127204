// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/RenderedSounds.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// This long below the silent level, a sound that still has a voice is over to the ear: the
// last of a release is not rendered.
constexpr int kQuietFrames = 8 * RenderedSounds::kBlockFrames;

// Rounded, without FluidSynth's dither: the same run always comes out as the same samples.
std::int16_t ToSample(float sample) {
    return std::int16_t(std::lrint(std::clamp(sample * 32767.0f, -32768.0f, 32767.0f)));
}

} // namespace

RenderedSounds::RenderedSounds(fluid_synth_t* synth, int aheadFrames, int silentLevel)
    : m_synth(synth), m_aheadFrames(aheadFrames), m_silentLevel(silentLevel) {}

bool RenderedSounds::IsNote(DWORD message) {
    const DWORD status = message & 0xF0;
    return message == kGoOn || status == 0x80 || status == 0x90;
}

bool RenderedSounds::IsRelease(DWORD message) {
    const DWORD status = message & 0xF0;
    return status == 0x80 || (status == 0x90 && (message & 0x7F0000) == 0);
}

void RenderedSounds::Apply(fluid_synth_t* synth, DWORD message) {
    const int channel = int(message & 0x0F);
    const int data1 = int((message >> 8) & 0x7F);
    const int data2 = int((message >> 16) & 0x7F);
    switch (message & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        fluid_synth_noteon(synth, channel, data1, data2);
        break; // velocity 0 releases
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
        break;
    default:
        break; // system messages (and kGoOn) mean nothing to the synthesizer
    }
}

void RenderedSounds::Change(DWORD message) {
    Apply(m_synth, message);
    m_kept.clear();
}

std::shared_ptr<const RenderedSounds::Sound>
RenderedSounds::Kept(const std::vector<Event>& events) const {
    const auto kept = m_kept.find(events);
    return kept == m_kept.end() ? nullptr : kept->second;
}

std::shared_ptr<const RenderedSounds::Sound>
RenderedSounds::Find(const std::vector<Event>& events) {
    if (auto kept = Kept(events))
        return kept;
    auto sound = Render(events);
    if (m_kept.size() >= kKept)
        m_kept.clear();
    m_kept.emplace(events, sound);
    return sound;
}

std::shared_ptr<const RenderedSounds::Sound>
RenderedSounds::Render(const std::vector<Event>& events) {
    ++m_rendered;
    auto sound = std::make_shared<Sound>();
    std::array<float, kBlockFrames> left{};
    std::array<float, kBlockFrames> right{};
    // From silence, as every run starts: what an earlier run left sounding is cut off, and gone
    // once a block has been rendered (a note begun before that would differ).
    fluid_synth_all_sounds_off(m_synth, -1);
    fluid_synth_write_float(m_synth, kBlockFrames, left.data(), 0, 1, right.data(), 0, 1);
    const int from = events.empty() ? 0 : events.back().frame;
    std::size_t next = 0;
    int loudUntil = 0; // kept frames up to the end of the last block above the silent level
    for (int frame = 0;; frame += kBlockFrames) {
        for (; next < events.size() && events[next].frame <= frame; ++next)
            Apply(m_synth, events[next].message);
        const bool voices = fluid_synth_get_active_voice_count(m_synth) > 0;
        const int kept = frame - from;
        if (kept >= 0 && (!voices || kept - loudUntil >= kQuietFrames))
            break;
        if (kept >= m_aheadFrames) {
            sound->goesOn = true;
            loudUntil = kept;
            break;
        }
        fluid_synth_write_float(m_synth, kBlockFrames, left.data(), 0, 1, right.data(), 0, 1);
        if (kept < 0)
            continue;
        int loudest = 0;
        for (int k = 0; k < kBlockFrames; ++k) {
            for (const float sample : {left[std::size_t(k)], right[std::size_t(k)]}) {
                const std::int16_t value = ToSample(sample);
                sound->samples.push_back(value);
                loudest = std::max(loudest, std::abs(int(value)));
            }
        }
        if (loudest > m_silentLevel)
            loudUntil = kept + kBlockFrames;
    }
    sound->samples.resize(std::size_t(loudUntil) * 2);
    return sound;
}
