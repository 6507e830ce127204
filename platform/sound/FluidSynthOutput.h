#pragma once
// Platform-internal: the built-in General MIDI synthesizer, FluidSynth with the TimGM6mb
// SoundFont, played through the desktop's sound server (PulseAudio or PipeWire), else ALSA.

#include "platform/sound/MidiOutDevice.h"

#include <memory>

class FluidSynthOutput : public MidiOutDevice {
public:
    enum class Sound {
        ThroughAudioDriver, // plays on the machine's sound output
        IntoBuffer,         // no audio driver: Render() pulls the samples
    };

    explicit FluidSynthOutput(Sound sound = Sound::ThroughAudioDriver);
    ~FluidSynthOutput() override;

    // Any thread. Whether the SoundFont is there to be loaded.
    static bool Available();

    std::string Name() const override;
    bool Open() override;
    void Send(DWORD message) override;
    void Close() override;

    // The rendering thread, after Open with Sound::IntoBuffer. Renders frames of stereo samples.
    bool Render(float* left, float* right, int frames);
    // Any thread, after Open. Samples per second.
    double SampleRate() const;

private:
    struct Engine;
    const Sound m_sound;
    std::unique_ptr<Engine> m_engine;
};
