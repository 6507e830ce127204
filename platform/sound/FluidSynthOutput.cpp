// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/FluidSynthOutput.h"

#include "platform/base/ProgramInfo.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/kernel/ThreadName.h"
#include "platform/sound/PulseStream.h"
#include "platform/sound/SoundLibraries.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kSoundFontPackage = "timgm6mb-soundfont";
// Half of the usual rate: a phrase of single notes around middle C loses nothing a listener
// hears, and the synthesizer does half the work.
constexpr int kSampleRate = 22050;
// Through the sound server: the latency asked for in all (163 ms: a message sounds that long
// after it was sent), and how much the program renders at a time when the server asks. The
// server runs its sink at half of what the buffer leaves beyond two requests (768 frames) and
// keeps the rest for the stream; it wakes about 80 times a second, each time the sink has played
// its latency or the stream asks (bench/README.md, "Sound").
constexpr int kServerBufferFrames = 3584;
constexpr int kRequestFrames = 1024;
// Through ALSA's device, without a server: FluidSynth's driver renders a period at a time, and
// the device holds kPeriods of them (139 ms).
constexpr int kPeriodFrames = 1024;
constexpr int kPeriods = 3;
// An output that takes samples faster than they play (ALSA's null device) is held to the clock:
// the driver's thread waits while it has rendered more than this ahead of it.
constexpr int kMostAheadFrames = kPeriods * kPeriodFrames;
// One note at a time, each made of a few voices.
constexpr int kPolyphony = 16;
// How often a sender tries to connect an output that has stopped.
constexpr auto kConnectEvery = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;

// Any thread, once FluidSynth is open (the settings or a synthesizer made): its functions.
const SoundLibraries::FluidSynth& Fluid() {
    return *SoundLibraries::LoadFluidSynth();
}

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

// The thread that renders with synth: applies one short message.
void Apply(fluid_synth_t* synth, DWORD message) {
    const int channel = int(message & 0x0F);
    const int data1 = int((message >> 8) & 0x7F);
    const int data2 = int((message >> 16) & 0x7F);
    switch (message & 0xF0) {
    case 0x80:
        Fluid().fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        Fluid().fluid_synth_noteon(synth, channel, data1, data2);
        break; // velocity 0 releases
    case 0xA0:
        Fluid().fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        Fluid().fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        Fluid().fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        Fluid().fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        Fluid().fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
        break;
    default:
        break; // system messages mean nothing to the synthesizer
    }
}

} // namespace

struct FluidSynthOutput::Engine {
    struct Sent {
        Clock::time_point at;
        DWORD message = 0;
    };

    // Made once by Settings; FluidSynth guards it itself.
    std::once_flag settingsMade;
    fluid_settings_t* settings = nullptr;
    // Open's, then the sending thread's (which connects again), then Close's: the stream to the
    // sound server, or else FluidSynth's driver for ALSA's device.
    PulseStream server;
    fluid_audio_driver_t* driver = nullptr;
    Clock::time_point connected; // the sending thread: when it last tried to connect
    std::thread loader;          // makes the synthesizer ready, then ends

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex until ready; then the rendering thread's alone (the output's thread, or
    // Render's), the one that applies the messages too.
    fluid_synth_t* synth = nullptr;
    bool ready = false;     // guarded by mutex: synth made and SoundFont loaded
    bool failed = false;    // guarded by mutex: the synthesizer could not be made
    bool closing = false;   // guarded by mutex
    bool due = false;       // guarded by mutex: time to load (see Load)
    std::vector<Sent> sent; // guarded by mutex: messages not yet applied

    // The rendering thread's. Messages taken and not yet applied, in the order sent. The stream's
    // frames count from `origin`, the time of connecting: a message plays at the frame of its
    // time from there, `lead` frames later; `next` is the first frame of the piece to render,
    // `placed` the frame of the last message applied.
    std::vector<Sent> taken;
    Clock::time_point origin;
    std::int64_t lead = 0;
    std::int64_t next = 0;
    std::int64_t placed = 0;
    bool named = false;
    // Set by the output's thread as it ends (FluidSynth's ALSA driver reports an error then: its
    // device failed), read by the sending thread.
    std::atomic<bool> stopped{false};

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
        // The output renders on its own thread: it goes first.
        server.Close();
        if (driver)
            Fluid().delete_fluid_audio_driver(driver);
        if (loader.joinable())
            loader.join();
        if (synth)
            Fluid().delete_fluid_synth(synth);
        if (settings)
            Fluid().delete_fluid_settings(settings);
    }

    // The loader: makes the synthesizer from soundFont, loads it and lets the rendering thread
    // play what was sent meanwhile. With soon, it starts once the program's start-up is over or
    // a message is due, whichever comes first.
    void Load(bool soon, const std::string& soundFont);
    // Any thread: the synthesizer's settings, made by the first that needs them (the loader, or a
    // connection to ALSA's device), FluidSynth opened first; null without FluidSynth.
    fluid_settings_t* Settings();
    void StartLoading(); // any thread
    // Open's thread, or the sending thread with no output: the sound server's stream, else
    // ALSA's device; false if neither connects.
    bool Connect();
    // The sending thread: whether there is an output that plays.
    bool Playing() const { return (server.Opened() && !server.Ended()) || (driver && !stopped); }
    // The sending thread: an output that has stopped is let go, with what it was to play, and
    // another connected.
    void ConnectAgain(Clock::time_point now);
    // The driver's thread: FluidSynth's audio callback, one period into out[0] and out[1].
    static int Period(void* engine, int frames, int, float**, int outputs, float** out);
    // The output's thread, at its first samples.
    void Named();
    // The rendering thread: the next frames into left and right, a frame's samples `step`
    // floats after the one before, each message at the frame its time gives (byTime), or all at
    // the first frame.
    void Play(float* left, float* right, int step, int frames, bool byTime);
    // The rendering thread: frames from..to of the piece that starts at left and right.
    void Write(float* left, float* right, int step, int from, int to);
};

void FluidSynthOutput::Engine::StartLoading() {
    {
        std::lock_guard lock(mutex);
        due = true;
    }
    changed.notify_all();
}

void FluidSynthOutput::Engine::Load(bool soon, const std::string& soundFont) {
    // Not on the start-up path: the loading, FluidSynth's library first, waits until the main
    // thread's event loop turns (the window is up) or the first message is due, whichever comes
    // first. (Opened beside the making of the window, the library would hold up the threads that
    // the window's making starts: a thread's start waits while a library is being opened.)
    {
        std::unique_lock lock(mutex);
        if (soon)
            changed.wait(lock, [this] { return due || !sent.empty() || closing; });
        if (closing)
            return;
    }
    fluid_settings_t* const madeSettings = Settings();
    fluid_synth_t* made = madeSettings ? Fluid().new_fluid_synth(madeSettings) : nullptr;
    if (made) {
        // A file that is there but does not load would leave the music silent without a word.
        // One that is no SoundFont at all is not handed to FluidSynth, whose fallback loader
        // would fill stderr with its own complaints.
        std::string why = SoundFontHeaderFault(soundFont);
        TakeSynthesizerError(); // what an earlier load on this thread left
        if (why.empty() && Fluid().fluid_synth_sfload(made, soundFont.c_str(), 1) == FLUID_FAILED) {
            why = TakeSynthesizerError();
            if (why.empty())
                why = "FluidSynth refused it";
        }
        if (!why.empty()) {
            std::fprintf(stderr,
                         "%s: the SoundFont %s does not load (%s): the music stays silent\n",
                         GetProgramInfo().command.c_str(), soundFont.c_str(), why.c_str());
            Fluid().delete_fluid_synth(made);
            made = nullptr;
        }
    }
    {
        std::lock_guard lock(mutex);
        synth = made;
        ready = made != nullptr;
        failed = !ready;
        if (failed)
            sent.clear();
    }
    changed.notify_all();
}

fluid_settings_t* FluidSynthOutput::Engine::Settings() {
    std::call_once(settingsMade, [this] {
        if (!SoundLibraries::LoadFluidSynth())
            return;
        settings = Fluid().new_fluid_settings();
        if (!settings)
            return;
        Fluid().fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
        Fluid().fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
        // Reverb and chorus: a tail nobody hears under a plain phrase.
        Fluid().fluid_settings_setint(settings, "synth.reverb.active", 0);
        Fluid().fluid_settings_setint(settings, "synth.chorus.active", 0);
        // Loads the samples of the instruments in use only: a third less memory, nothing slower.
        Fluid().fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        // The samples stay pageable: a phrase of three notes needs no pinned memory.
        Fluid().fluid_settings_setint(settings, "synth.lock-memory", 0);
        Fluid().fluid_settings_setint(settings, "audio.period-size", kPeriodFrames);
        Fluid().fluid_settings_setint(settings, "audio.periods", kPeriods);
        // The driver's thread at the normal priority, as a user's is (FluidSynth asks for a
        // real-time one, which only a privileged process gets): with a period this long it needs
        // no more.
        Fluid().fluid_settings_setint(settings, "audio.realtime-prio", 0);
    });
    return settings;
}

bool FluidSynthOutput::Engine::Connect() {
    // No thread renders yet. A message plays as long after it was sent as the output's buffer
    // holds, and later where the output came late: nothing catches up.
    taken.clear();
    origin = Clock::now();
    lead = kServerBufferFrames;
    next = 0;
    placed = 0;
    named = false;
    stopped = false;
    if (server.Open(kSampleRate, kServerBufferFrames, kRequestFrames,
                    [this](float* samples, int frames) {
                        Named();
                        Play(samples, samples + 1, 2, frames, true);
                    }))
        return true;
    lead = kPeriods * kPeriodFrames;
    fluid_settings_t* const alsa = Settings();
    if (!alsa)
        return false;
    Fluid().fluid_settings_setstr(alsa, "audio.driver", "alsa");
    driver = Fluid().new_fluid_audio_driver2(alsa, &Engine::Period, this);
    return driver != nullptr;
}

void FluidSynthOutput::Engine::Named() {
    if (!named) {
        ThreadName::SetCurrentInSystemOnly("synthesizer");
        named = true;
    }
}

void FluidSynthOutput::Engine::ConnectAgain(Clock::time_point now) {
    connected = now;
    server.Close();
    if (driver)
        Fluid().delete_fluid_audio_driver(driver);
    driver = nullptr;
    {
        // No thread renders now. What was sent while nothing played is not played late, and
        // what sounded when the server went is silenced, so that it does not come back.
        std::lock_guard lock(mutex);
        sent.clear();
        if (ready)
            Fluid().fluid_synth_all_sounds_off(synth, -1);
    }
    Connect();
}

int FluidSynthOutput::Engine::Period(void* data, int frames, int, float**, int outputs,
                                     float** out) {
    Engine& engine = *static_cast<Engine*>(data);
    if (!engine.named)
        FlagSynthesizerErrorsOfThisThread(&engine.stopped);
    engine.Named();
    const auto plays = engine.origin + std::chrono::microseconds((engine.next - kMostAheadFrames) *
                                                                 1000000 / kSampleRate);
    if (plays > Clock::now())
        std::this_thread::sleep_until(plays);
    if (outputs >= 2)
        engine.Play(out[0], out[1], 1, frames, true);
    return FLUID_OK;
}

void FluidSynthOutput::Engine::Play(float* left, float* right, int step, int frames, bool byTime) {
    {
        std::lock_guard lock(mutex);
        if (!ready) {
            for (int i = 0; i < frames; ++i)
                left[i * step] = right[i * step] = 0.0f;
            next += frames;
            return;
        }
        taken.insert(taken.end(), sent.begin(), sent.end());
        sent.clear();
    }
    int done = 0;
    std::size_t applied = 0;
    for (; applied < taken.size(); ++applied) {
        const Sent& message = taken[applied];
        if (byTime) {
            const auto since =
                std::chrono::duration_cast<std::chrono::microseconds>(message.at - origin);
            std::int64_t frame = std::max(since.count() * kSampleRate / 1000000 + lead, placed);
            if (frame < next) {
                // Its frame has been rendered (the output took its samples further ahead of the
                // clock than its buffer): it and all after it play that much later, and a piece
                // more, for the next ones that this piece's start would leave behind.
                const std::int64_t later = next - frame + frames;
                lead += later;
                frame += later;
            }
            if (frame >= next + frames)
                break; // a later piece's
            placed = frame;
            Write(left, right, step, done, int(frame - next));
            done = int(frame - next);
        }
        Apply(synth, message.message);
    }
    taken.erase(taken.begin(), taken.begin() + std::ptrdiff_t(applied));
    Write(left, right, step, done, frames);
    next += frames;
}

void FluidSynthOutput::Engine::Write(float* left, float* right, int step, int from, int to) {
    if (to > from)
        Fluid().fluid_synth_write_float(synth, to - from, left, from * step, step, right,
                                        from * step, step);
}

FluidSynthOutput::FluidSynthOutput(Sound sound, std::string soundFont)
    : m_sound(sound), m_soundFont(soundFont.empty() ? kSoundFont : std::move(soundFont)) {}

FluidSynthOutput::~FluidSynthOutput() = default;

const char* FluidSynthOutput::SystemSoundFont() {
    return kSoundFont;
}

const char* FluidSynthOutput::SystemSoundFontPackage() {
    return kSoundFontPackage;
}

bool FluidSynthOutput::Available(const std::string& soundFont) {
    return access(soundFont.c_str(), R_OK) == 0;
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
    auto engine = std::make_unique<Engine>();
    const bool play = m_sound == Sound::ThroughAudioDriver;
    // Into a buffer (for tests) FluidSynth is opened here; to play, only the sound output's
    // library is, and the loader opens FluidSynth.
    if (play ? !engine->Connect() : !engine->Settings())
        return false;
    Engine* raw = engine.get();
    // Without its thread (a process limit) the synthesizer cannot play: the device does not
    // open, and the engine, going, lets the driver go.
    try {
        engine->loader = std::thread([raw, play, soundFont = m_soundFont] {
            ThreadName::SetCurrentInSystemOnly("soundfont");
            raw->Load(play, soundFont);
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
    const Clock::time_point now = Clock::now();
    if (m_sound == Sound::ThroughAudioDriver && !engine.Playing() &&
        now - engine.connected >= kConnectEvery)
        engine.ConnectAgain(now);
    bool wake = false;
    {
        std::lock_guard lock(engine.mutex);
        if (!engine.failed) {
            wake = !engine.ready && engine.sent.empty();
            engine.sent.push_back({now, message});
        }
    }
    // The first message is due: the loader starts, if it has not yet.
    if (wake)
        engine.changed.notify_all();
}

void FluidSynthOutput::Close() {
    m_engine.reset();
}

bool FluidSynthOutput::Render(float* left, float* right, int frames) {
    if (!m_engine || m_sound != Sound::IntoBuffer)
        return false;
    Engine& engine = *m_engine;
    {
        std::unique_lock lock(engine.mutex);
        engine.changed.wait(lock, [&engine] { return engine.ready || engine.failed; });
        if (!engine.ready)
            return false;
    }
    engine.Play(left, right, 1, frames, false);
    return true;
}
