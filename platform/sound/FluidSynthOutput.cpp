#include "platform/sound/FluidSynthOutput.h"

#include "platform/sound/SoundLibraries.h"

#include <fluidsynth.h>

#include <array>
#include <unistd.h>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// The sound server first, so that the desktop mixes the music with everything else.
constexpr std::array kAudioDrivers{"pulseaudio", "alsa"};
// About 23 ms at 44.1 kHz: a delay from a send to its sound that nobody hears, and the smallest
// period that played without a gap on a loaded machine (256 and 512 did not).
constexpr int kPeriodSize = 1024;
constexpr int kPeriods = 2;

} // namespace

struct FluidSynthOutput::Engine {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;

    ~Engine() {
        // The driver pulls from the synth on its own thread: it goes first.
        if (driver)
            delete_fluid_audio_driver(driver);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

FluidSynthOutput::FluidSynthOutput(Sound sound) : m_sound(sound) {}

FluidSynthOutput::~FluidSynthOutput() = default;

bool FluidSynthOutput::Available() {
    return access(kSoundFont, R_OK) == 0;
}

std::string FluidSynthOutput::Name() const {
    return "Built-in synthesizer (FluidSynth TimGM6mb)";
}

bool FluidSynthOutput::Open() {
    if (m_engine)
        return true;
    QuietSoundLibraries();
    auto engine = std::make_unique<Engine>();
    engine->settings = new_fluid_settings();
    if (!engine->settings)
        return false;
    fluid_settings_setint(engine->settings, "audio.period-size", kPeriodSize);
    fluid_settings_setint(engine->settings, "audio.periods", kPeriods);
    fluid_settings_setint(engine->settings, "audio.pulseaudio.adjust-latency", 0);
    // Loads the samples of the instruments in use only: a third less memory, nothing slower.
    fluid_settings_setint(engine->settings, "synth.dynamic-sample-loading", 1);
    engine->synth = new_fluid_synth(engine->settings);
    if (!engine->synth || fluid_synth_sfload(engine->synth, kSoundFont, 1) == FLUID_FAILED)
        return false;
    if (m_sound == Sound::ThroughAudioDriver) {
        for (const char* driver : kAudioDrivers) {
            fluid_settings_setstr(engine->settings, "audio.driver", driver);
            engine->driver = new_fluid_audio_driver(engine->settings, engine->synth);
            if (engine->driver)
                break;
        }
        if (!engine->driver)
            return false;
    }
    m_engine = std::move(engine);
    return true;
}

void FluidSynthOutput::Send(DWORD message) {
    if (!m_engine)
        return;
    fluid_synth_t* synth = m_engine->synth;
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

void FluidSynthOutput::Close() {
    m_engine.reset();
}

bool FluidSynthOutput::Render(float* left, float* right, int frames) {
    if (!m_engine || m_engine->driver)
        return false;
    return fluid_synth_write_float(m_engine->synth, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
}

double FluidSynthOutput::SampleRate() const {
    double rate = 0;
    if (m_engine)
        fluid_settings_getnum(m_engine->settings, "synth.sample-rate", &rate);
    return rate;
}
