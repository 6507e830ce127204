// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/FluidSynthOutput.h"

#include "platform/base/ProgramInfo.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/kernel/ThreadName.h"
#include "platform/sound/PcmStream.h"
#include "platform/sound/RenderedSounds.h"
#include "platform/sound/SoundLibraries.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Half of the usual rate: a phrase of single notes around middle C loses nothing a listener
// hears, and the synthesizer does half the work.
constexpr int kSampleRate = 22050;
// From a send to its sound: the smallest buffer that played without a gap on a loaded machine.
constexpr int kLatencyMs = 46;
// Below this, a rendered stretch is silence to the ear (about -72 dB below full scale): the
// stream stops there rather than render the last of a note's release.
constexpr int kSilentLevel = 8;
// One note at a time, each made of a few voices.
constexpr int kPolyphony = 16;
// How far ahead a held note is rendered and written: one wake-up a second while it is held.
constexpr int kAheadMs = 1000;
// After a sound's last frame has played, the stream goes: this much later, for a server that
// started playing it a little late.
constexpr auto kEndMargin = std::chrono::milliseconds(20);

// The loader, no lock: why path is no whole SoundFont file (RIFF form "sfbk" of the length its
// header gives), or empty when it looks like one.
std::string SoundFontHeaderFault(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "cannot be read";
    unsigned char header[12] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::fclose(file);
    if (got < sizeof header || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "sfbk", 4) != 0)
        return "no SoundFont: it does not begin as a RIFF sfbk file";
    const unsigned long whole =
        8ul + (static_cast<unsigned long>(header[4]) | static_cast<unsigned long>(header[5]) << 8 |
               static_cast<unsigned long>(header[6]) << 16 |
               static_cast<unsigned long>(header[7]) << 24);
    if (size >= 0 && (unsigned long)size < whole)
        return "cut short: " + std::to_string(size) + " of its " + std::to_string(whole) + " bytes";
    return {};
}

} // namespace

struct FluidSynthOutput::Engine {
    using Clock = PcmStream::Clock;
    struct Sent {
        Clock::time_point at;
        DWORD message = 0;
    };

    fluid_settings_t* settings = nullptr; // the loader's, then only read
    PcmStream stream;                     // only with Sound::ThroughAudioDriver
    bool ahead = false; // set before the threads start: the stream is written ahead
    std::thread loader; // makes the synthesizer ready, then ends
    std::thread player; // with a stream: renders into it once ready

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex until ready; then the player renders with it and (pulling, or into a
    // buffer) senders apply messages to it, under FluidSynth's own lock.
    fluid_synth_t* synth = nullptr;
    bool ready = false;               // guarded by mutex: synth made and SoundFont loaded
    bool failed = false;              // guarded by mutex: the synthesizer could not be made
    std::atomic<bool> closing{false}; // set under mutex, so that a waiting thread sees it
    std::vector<DWORD> early;         // guarded by mutex: messages sent before ready
    std::vector<Sent> sent;           // guarded by mutex: messages for the player, when ahead
    // Guarded by mutex: no run sounds and the player is not at work, so that a release (which
    // then has nothing to release) need not wake it; it waits for the next note.
    bool quiet = true;
    bool due = false; // guarded by mutex: time to load (see Load)

    // The sounding run, written ahead: by the player, or by a sender whose note's sound was kept
    // (SendKept), so that a phrase played again wakes the player only to let the stream go.
    // Taken before mutex.
    std::mutex playing;
    std::unique_ptr<RenderedSounds> sounds; // guarded by playing; made once the synth is ready
    std::vector<RenderedSounds::Event> run; // guarded by playing; empty between sounds
    std::int64_t start = 0; // guarded by playing: the stream's frame of the run's first message
    std::int64_t end = 0;   // guarded by playing: the frame after the run's last sample written
    bool goesOn = false;    // guarded by playing: the run still sounds at end
    // Guarded by playing: for a note that began a run, the release that came after it last time,
    // at its frame from the note; and the one written ahead with the sounding run's note, while
    // it has not come (see Write).
    std::map<DWORD, RenderedSounds::Event> released;
    std::optional<RenderedSounds::Event> expected;

    // This engine while it lives, for the main thread's task that starts the loading: both run
    // on the main thread.
    std::shared_ptr<Engine*> self = std::make_shared<Engine*>(this);

    ~Engine() {
        *self = nullptr;
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        stream.Stop();
        if (loader.joinable())
            loader.join();
        if (player.joinable())
            player.join();
        stream.Close();
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    // The loader: makes the synthesizer from soundFont, loads it and plays what was sent
    // meanwhile. With soon, it starts once the program's start-up is over or a message is due,
    // whichever comes first.
    void Load(bool soon, const std::string& soundFont);
    void StartLoading(); // any thread
    // The player: once the synthesizer is ready, plays into the stream whenever a note sounds.
    void Play();
    // The player, writing ahead: each run of notes out of silence written whole, as found or
    // rendered once, and written again from each later message on.
    void PlayAhead();
    // A sender, with mutex not held: message placed and written at once when its sound was kept
    // and the player is not at work; false, with nothing done, when the player is to do it.
    bool SendKept(DWORD message);
    // Holding playing: the note message added to the run at the frame it plays at, the stream
    // connected for a first one; false when that starts no run (a release out of silence, or no
    // server), or, with keptOnly, when the run's sound with it was not kept.
    bool Take(const Sent& message, bool keptOnly);
    // Holding playing: whether message is the release written ahead, come at the frame it was
    // written for; it is then in the run, and nothing is written for it.
    bool CameAsExpected(const Sent& message);
    // Holding playing, the run begun: the frame a message plays at, from the run's first.
    int FrameOf(const Sent& message) const;
    // Holding playing: the run's sound from its last message on, written to the stream.
    void Write();
    // Holding playing, with a release written ahead that has not come as written: the note's own
    // sound written again from that release's frame up to frame to of the run (the note's whole
    // length at most), the release no longer expected; false when the server went away.
    bool WriteHeld(int to);
    // Holding playing: when the player is next to go on with the run.
    Clock::time_point Until() const;
    bool Fill(std::int16_t* samples, int frames); // the player, pulling
};

void FluidSynthOutput::Engine::StartLoading() {
    {
        std::lock_guard lock(mutex);
        due = true;
    }
    changed.notify_all();
}

void FluidSynthOutput::Engine::Load(bool soon, const std::string& soundFont) {
    // Not on the start-up path: the loading waits until the main thread's event loop turns (the
    // window is up) or the first message is due, whichever comes first.
    {
        std::unique_lock lock(mutex);
        if (soon)
            changed.wait(
                lock, [this] { return due || !early.empty() || !sent.empty() || closing.load(); });
        if (closing.load())
            return;
    }
    settings = new_fluid_settings();
    fluid_synth_t* made = nullptr;
    if (settings) {
        fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
        fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
        // Reverb and chorus: a tail nobody hears under a plain phrase; without them the output
        // is silent exactly when no voice sounds.
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        // Loads the samples of the instruments in use only: a third less memory, nothing slower.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        // The samples stay pageable: a phrase of three notes needs no pinned memory.
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        made = new_fluid_synth(settings);
    }
    if (made) {
        // A file that is there but does not load would leave the music silent without a word.
        // One that is no SoundFont at all is not handed to FluidSynth, whose fallback loader
        // would fill stderr with its own complaints.
        std::string why = SoundFontHeaderFault(soundFont);
        TakeSynthesizerError(); // what an earlier load on this thread left
        if (why.empty() && fluid_synth_sfload(made, soundFont.c_str(), 1) == FLUID_FAILED) {
            why = TakeSynthesizerError();
            if (why.empty())
                why = "FluidSynth refused it";
        }
        if (!why.empty()) {
            std::fprintf(stderr,
                         "%s: the SoundFont %s does not load (%s): the music stays silent\n",
                         GetProgramInfo().command.c_str(), soundFont.c_str(), why.c_str());
            delete_fluid_synth(made);
            made = nullptr;
        }
    }
    std::lock_guard lock(mutex);
    synth = made;
    ready = made != nullptr;
    failed = !ready;
    if (ready) {
        for (DWORD message : early)
            RenderedSounds::Apply(synth, message);
    }
    early.clear();
    changed.notify_all();
}

void FluidSynthOutput::Engine::Play() {
    bool play = false;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ready || failed || closing.load(); });
        play = ready && !closing.load();
    }
    if (!play) {
        // Nothing will play: the stream that opening connected goes, and the server sleeps.
        stream.End();
        return;
    }
    if (ahead)
        PlayAhead();
    else
        stream.Run([this](std::int16_t* samples, int frames) { return Fill(samples, frames); });
}

namespace {
constexpr std::int64_t kLatency = std::int64_t(kSampleRate) * kLatencyMs / 1000;
constexpr int kBlock = RenderedSounds::kBlockFrames;
} // namespace

void FluidSynthOutput::Engine::PlayAhead() {
    // The stream that opening connected has played nothing yet, and the server counts its
    // frames from the first written, not from then: the first note connects one of its own.
    stream.End();
    {
        std::lock_guard play(playing);
        sounds =
            std::make_unique<RenderedSounds>(synth, kSampleRate * kAheadMs / 1000, kSilentLevel);
    }
    std::vector<Sent> got;
    while (!closing.load()) {
        // Until a message comes, or the run's end has played, or a held note is to go on.
        stream.WaitForWake();
        std::lock_guard play(playing);
        got.clear();
        {
            std::lock_guard lock(mutex);
            quiet = false;
            got.swap(sent);
        }
        const Clock::time_point now = Clock::now();
        bool more = false;
        for (const Sent& message : got) {
            if (!RenderedSounds::IsNote(message.message))
                sounds->Change(message.message);
            else if (!CameAsExpected(message))
                more = Take(message, false) || more;
        }
        if (!more && expected && now >= Until()) {
            // Held past the release written ahead with it: the note goes on from there.
            const auto held = sounds->Find(run);
            goesOn = held->goesOn;
            end = start + std::int64_t(held->samples.size() / 2);
            if (!WriteHeld(int(end - start)))
                run.clear(); // the server went away
        }
        if (!more && !run.empty() && goesOn && now >= stream.TimeOf(end - 2 * kLatency)) {
            run.push_back({int(end - start), RenderedSounds::kGoOn});
            more = true;
        }
        if (more)
            Write();
        if (!run.empty() && !goesOn && Clock::now() >= stream.TimeOf(end) + kEndMargin) {
            stream.End();
            run.clear();
            expected.reset();
        }
        stream.WakeAt(Until());
        // A release sent since the swap above found quiet false and woke the stream.
        std::lock_guard lock(mutex);
        quiet = run.empty();
    }
    stream.End();
}

bool FluidSynthOutput::Engine::SendKept(DWORD message) {
    if (!RenderedSounds::IsNote(message))
        return false;
    std::unique_lock play(playing, std::try_to_lock);
    if (!play.owns_lock() || !sounds)
        return false;
    {
        // Messages sent before it and not yet taken by the player go first.
        std::lock_guard lock(mutex);
        if (!sent.empty() || closing.load())
            return false;
    }
    if (run.empty()) {
        // Out of silence, a release whose sound is known to be none (the phrase's last row, the
        // note already released) is done with.
        const auto alone = sounds->Kept({{0, message}});
        if (alone && alone->samples.empty())
            return true;
    }
    const Sent now{Clock::now(), message};
    if (CameAsExpected(now)) {
        stream.WakeAt(Until());
        return true;
    }
    if (!Take(now, true))
        return false;
    Write();
    stream.WakeAt(Until());
    std::lock_guard lock(mutex);
    quiet = run.empty();
    return true;
}

bool FluidSynthOutput::Engine::Take(const Sent& message, bool keptOnly) {
    const bool first = run.empty();
    if (first) {
        const std::vector<RenderedSounds::Event> alone{{0, message.message}};
        const auto sound = keptOnly ? sounds->Kept(alone) : sounds->Find(alone);
        // Out of silence: a release with nothing to release connects nothing.
        if (!sound || sound->samples.empty() || !stream.Begin())
            return false;
    }
    if (first) {
        start = FrameOf(message);
        run.push_back({0, message.message});
        return true;
    }
    run.push_back({FrameOf(message), message.message});
    if (keptOnly && !sounds->Kept(run)) {
        run.pop_back();
        return false;
    }
    if (run.size() == 2 && RenderedSounds::IsRelease(message.message))
        released[run.front().message] = run.back();
    return true;
}

bool FluidSynthOutput::Engine::CameAsExpected(const Sent& message) {
    if (!expected || run.size() != 1 || message.message != expected->message ||
        FrameOf(message) != expected->frame)
        return false;
    run.push_back(*expected);
    expected.reset();
    return true;
}

int FluidSynthOutput::Engine::FrameOf(const Sent& message) const {
    // Each message plays kLatencyMs after it was sent (or, come late, half that after now), at
    // the synthesizer's next block; the first one starts the run where that is.
    const std::int64_t plays = std::max(stream.FrameAt(message.at) + kLatency,
                                        stream.FrameAt(Clock::now()) + kLatency / 2);
    if (run.empty())
        return int(plays);
    const std::int64_t frame = (plays - start + kBlock - 1) / kBlock * kBlock;
    return std::max(run.back().frame, int(frame));
}

void FluidSynthOutput::Engine::Write() {
    const auto sound = sounds->Find(run);
    const std::int64_t at = start + run.back().frame;
    const int frames = int(sound->samples.size() / 2);
    bool written = true;
    // A release was written ahead, and something else came: up to it from there, the sound the
    // note had (what came earlier writes over the release on its own).
    if (expected)
        written = WriteHeld(run.back().frame);
    goesOn = sound->goesOn;
    end = at + frames;
    if (run.size() == 1) {
        // A note whose release came at a frame of it before: that release is written with it
        // at once, and if it comes at that frame again, nothing more is written for it.
        const auto last = released.find(run.front().message);
        const auto both = last == released.end() || last->second.frame > frames
                              ? nullptr
                              : sounds->Kept({run.front(), last->second});
        if (both) {
            const int from = last->second.frame;
            expected = last->second;
            goesOn = both->goesOn;
            end = at + from + std::int64_t(both->samples.size() / 2);
            written =
                stream.WriteAt(at, sound->samples.data(), from) &&
                stream.WriteAt(at + from, both->samples.data(), int(both->samples.size() / 2));
            if (!written)
                expected.reset();
        }
    }
    if (written && !expected)
        written = stream.WriteAt(at, sound->samples.data(), frames);
    if (!written) {
        run.clear(); // the server went away: the next note connects again
        expected.reset();
    }
}

bool FluidSynthOutput::Engine::WriteHeld(int to) {
    const auto held = sounds->Find({run.front()});
    const int from = expected->frame;
    expected.reset();
    to = std::min(to, int(held->samples.size() / 2));
    return to <= from ||
           stream.WriteAt(start + from, held->samples.data() + std::size_t(from) * 2, to - from);
}

FluidSynthOutput::Engine::Clock::time_point FluidSynthOutput::Engine::Until() const {
    if (run.empty())
        return Clock::time_point::max();
    // Before the release written ahead plays, for a note held longer this time.
    if (expected)
        return stream.TimeOf(start + expected->frame - kLatency / 2);
    return stream.TimeOf(goesOn ? end - 2 * kLatency : end) + kEndMargin;
}

bool FluidSynthOutput::Engine::Fill(std::int16_t* samples, int frames) {
    fluid_synth_write_s16(synth, frames, samples, 0, 2, samples, 1, 2);
    if (fluid_synth_get_active_voice_count(synth) == 0)
        return false;
    const auto [low, high] = std::minmax_element(samples, samples + 2 * frames);
    return std::max(-int(*low), int(*high)) > kSilentLevel;
}

FluidSynthOutput::FluidSynthOutput(Sound sound, std::string soundFont)
    : m_sound(sound), m_soundFont(soundFont.empty() ? kSoundFont : std::move(soundFont)) {}

FluidSynthOutput::~FluidSynthOutput() = default;

bool FluidSynthOutput::Available() {
    return access(kSoundFont, R_OK) == 0;
}

int FluidSynthOutput::SampleRate() {
    return kSampleRate;
}

std::string FluidSynthOutput::Name() const {
    return "Built-in synthesizer (FluidSynth TimGM6mb)";
}

bool FluidSynthOutput::Open() {
    if (m_engine)
        return true;
    QuietSoundLibraries();
    auto engine = std::make_unique<Engine>();
    const bool play = m_sound == Sound::ThroughAudioDriver;
    if (play && !engine->stream.Open(kSampleRate, kLatencyMs))
        return false;
    engine->ahead = play && engine->stream.WritesAhead();
    Engine* raw = engine.get();
    // Without its threads (a process limit) the synthesizer cannot play: the device does not
    // open, and the engine, going, ends the thread it did start.
    try {
        engine->loader = std::thread([raw, play, soundFont = m_soundFont] {
            ThreadName::SetCurrentInSystemOnly("soundfont");
            raw->Load(play, soundFont);
        });
        if (play)
            engine->player = std::thread([raw] {
                ThreadName::SetCurrentInSystemOnly("synthesizer");
                raw->Play();
            });
    } catch (const std::system_error&) {
        return false;
    }
    if (play)
        RunOnceTheEventLoopTurns([self = engine->self] {
            if (*self)
                (*self)->StartLoading();
        });
    m_engine = std::move(engine);
    return true;
}

void FluidSynthOutput::Send(DWORD message) {
    if (!m_engine)
        return;
    Engine& engine = *m_engine;
    if (engine.ahead && engine.SendKept(message))
        return;
    bool wake = true;
    {
        std::lock_guard lock(engine.mutex);
        if (engine.ahead) {
            wake = !engine.quiet || !RenderedSounds::IsRelease(message);
            // The player applies it, at the frame its time says.
            if (!engine.failed)
                engine.sent.push_back({Engine::Clock::now(), message});
            if (!engine.ready)
                engine.changed.notify_all();
        } else if (engine.ready) {
            RenderedSounds::Apply(engine.synth, message);
        } else if (!engine.failed) {
            engine.early.push_back(message);
            engine.changed.notify_all();
        }
    }
    if (wake)
        engine.stream.Wake();
}

void FluidSynthOutput::Close() {
    m_engine.reset();
}

bool FluidSynthOutput::Render(float* left, float* right, int frames) {
    if (!m_engine || m_sound != Sound::IntoBuffer)
        return false;
    Engine& engine = *m_engine;
    std::unique_lock lock(engine.mutex);
    engine.changed.wait(lock, [&engine] { return engine.ready || engine.failed; });
    if (!engine.ready)
        return false;
    return fluid_synth_write_float(engine.synth, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
}
