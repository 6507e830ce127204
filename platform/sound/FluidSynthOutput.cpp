// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/FluidSynthOutput.h"

#include "platform/base/ProgramInfo.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/kernel/ThreadName.h"
#include "platform/sound/PcmStream.h"
#include "platform/sound/SoundLibraries.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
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
    std::string soundFont;                // the file the loader loads
    fluid_settings_t* settings = nullptr; // the loader's, then only read
    PcmStream stream;                     // only with Sound::ThroughAudioDriver
    std::thread loader;                   // makes the synthesizer ready, then ends
    std::thread player;                   // with a stream: renders into it once ready

    std::mutex mutex;
    std::condition_variable changed;
    fluid_synth_t* synth = nullptr;   // guarded by mutex until ready, then only read
    bool ready = false;               // guarded by mutex: synth made and SoundFont loaded
    bool failed = false;              // guarded by mutex: the synthesizer could not be made
    std::atomic<bool> closing{false}; // set under mutex, so that a waiting thread sees it
    std::vector<DWORD> early;         // guarded by mutex: messages sent before ready
    bool due = false;                 // guarded by mutex: time to load (see Load)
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

    // The loader: makes the synthesizer, loads the SoundFont and plays what was sent meanwhile.
    // With soon, it starts once the program's start-up is over or a message is due, whichever
    // comes first.
    void Load(bool soon);
    void StartLoading(); // any thread
    // The player: once the synthesizer is ready, renders into the stream whenever a note sounds.
    void Play();
    bool Fill(std::int16_t* samples, int frames); // the player
    void Apply(DWORD message);                    // any thread, once ready, holding mutex
};

void FluidSynthOutput::Engine::StartLoading() {
    {
        std::lock_guard lock(mutex);
        due = true;
    }
    changed.notify_all();
}

void FluidSynthOutput::Engine::Load(bool soon) {
    // Not on the start-up path: the loading waits until the main thread's event loop turns (the
    // window is up) or the first message is due, whichever comes first.
    {
        std::unique_lock lock(mutex);
        if (soon)
            changed.wait(lock, [this] { return due || !early.empty() || closing.load(); });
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
            Apply(message);
    }
    early.clear();
    changed.notify_all();
}

void FluidSynthOutput::Engine::Play() {
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ready || failed || closing.load(); });
        if (!ready || closing.load())
            return;
    }
    stream.Run([this](std::int16_t* samples, int frames) { return Fill(samples, frames); });
}

bool FluidSynthOutput::Engine::Fill(std::int16_t* samples, int frames) {
    fluid_synth_write_s16(synth, frames, samples, 0, 2, samples, 1, 2);
    if (fluid_synth_get_active_voice_count(synth) == 0)
        return false;
    const auto [low, high] = std::minmax_element(samples, samples + 2 * frames);
    return std::max(-int(*low), int(*high)) > kSilentLevel;
}

void FluidSynthOutput::Engine::Apply(DWORD message) {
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
        break; // system messages mean nothing to the synthesizer
    }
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
    engine->soundFont = m_soundFont;
    const bool play = m_sound == Sound::ThroughAudioDriver;
    if (play && !engine->stream.Open(kSampleRate, kLatencyMs))
        return false;
    Engine* raw = engine.get();
    // Without its threads (a process limit) the synthesizer cannot play: the device does not
    // open, and the engine, going, ends the thread it did start.
    try {
        engine->loader = std::thread([raw, play] {
            ThreadName::SetCurrentInSystemOnly("soundfont");
            raw->Load(play);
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
    {
        std::lock_guard lock(engine.mutex);
        if (engine.ready) {
            engine.Apply(message);
        } else if (!engine.failed) {
            engine.early.push_back(message);
            engine.changed.notify_all();
        }
    }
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
