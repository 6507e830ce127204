// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: what the synthesizer renders from silence for a run of MIDI messages, each
// at its frame, kept for the next time the same run comes. A phrase that loops plays the same
// runs again and again; once each has been rendered, playing it costs no rendering at all.
//
// A run starts with its first message at frame 0, out of silence; the others follow at
// multiples of the synthesizer's block, where FluidSynth itself would apply them. What is kept
// for a run is the sound from its last message on, until it falls silent or for as long as a
// held note is rendered ahead.

#include "platform/base/WinTypes.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;

class RenderedSounds {
public:
    // FluidSynth renders in blocks of this many frames and applies a message at the next one.
    static constexpr int kBlockFrames = 64;
    // Not a MIDI message (no status byte): the run goes on unchanged, for the next stretch of a
    // note held longer than one was rendered ahead.
    static constexpr DWORD kGoOn = 0;

    struct Event {
        int frame = 0; // from the run's first message, a multiple of kBlockFrames
        DWORD message = kGoOn;
        auto operator<=>(const Event&) const = default;
    };
    struct Sound {
        std::vector<std::int16_t> samples; // left and right in turn, from the last message on
        bool goesOn = false;               // still sounding where the samples end
    };

    // synth: the synthesizer to render with, which this uses alone from now on; aheadFrames: how
    // far a held note is rendered; silentLevel: the loudest sample that is silence to the ear.
    RenderedSounds(fluid_synth_t* synth, int aheadFrames, int silentLevel);

    // The thread that holds the player's lock. The sound of events (sorted by frame, the first
    // at 0), rendered now if it was not kept.
    std::shared_ptr<const Sound> Find(const std::vector<Event>& events);
    // The thread that holds the player's lock. The sound of events if it was kept, else null.
    std::shared_ptr<const Sound> Kept(const std::vector<Event>& events) const;
    // The thread that holds the player's lock. A message that is no note's changes what later
    // notes render to: it is applied to the synthesizer, and what was kept is let go.
    void Change(DWORD message);
    // The thread that holds the player's lock. How many runs were rendered rather than found,
    // since the start.
    int Rendered() const { return m_rendered; }

    // Any thread. Whether message starts or ends a note (and so belongs in a run); whether it
    // ends one.
    static bool IsNote(DWORD message);
    static bool IsRelease(DWORD message);
    // Any thread. Applies one short message to synth.
    static void Apply(fluid_synth_t* synth, DWORD message);

private:
    std::shared_ptr<const Sound> Render(const std::vector<Event>& events);

    // The runs kept at most: a phrase's notes and the few frames each of its releases comes at.
    static constexpr std::size_t kKept = 64;

    fluid_synth_t* const m_synth;
    const int m_aheadFrames;
    const int m_silentLevel;
    std::map<std::vector<Event>, std::shared_ptr<const Sound>> m_kept;
    int m_rendered = 0;
};
