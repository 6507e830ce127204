// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: the built-in General MIDI synthesizer, FluidSynth with the TimGM6mb
// SoundFont, played through the desktop's sound server (PulseAudio, or PipeWire through its
// PulseAudio service) on a stream of its own, else through FluidSynth's driver for ALSA's
// default device.
//
// Opening connects the sound output only; the synthesizer and its SoundFont are made ready on a
// thread of their own, and messages sent before that are played once it is ready. The stream
// stays connected from opening to closing, rendered a piece at a time as the output asks for
// it; each message is placed at the frame its time of sending gives, so that long pieces cost
// no timing. An output whose sound server went away is connected again by the next message
// sent.

#include "platform/sound/MidiOutDevice.h"

#include <memory>
#include <string>

class FluidSynthOutput : public MidiOutDevice {
public:
    enum class Sound {
        ThroughAudioDriver, // plays on the machine's sound output
        IntoBuffer,         // no sound output: Render() pulls the samples
    };

    // soundFont: the file to load, empty for the system's TimGM6mb.
    explicit FluidSynthOutput(Sound sound = Sound::ThroughAudioDriver, std::string soundFont = {});
    ~FluidSynthOutput() override;

    // Any thread. The system's SoundFont, and the Debian package that installs it.
    static const char* SystemSoundFont();
    static const char* SystemSoundFontPackage();
    // Any thread. Whether soundFont (the system's by default) is there to be loaded.
    static bool Available(const std::string& soundFont = SystemSoundFont());
    // Any thread. Samples per second that the synthesizer renders.
    static int SampleRate();

    std::string Name() const override;
    bool Open() override;
    // The sending thread. Queues the message for the driver's thread; when the driver's thread
    // has stopped (its sound server went away), connects the output again first, at most once
    // a second.
    void Send(DWORD message) override;
    void Close() override;

    // The rendering thread, after Open with Sound::IntoBuffer. Renders frames of stereo samples,
    // the messages sent so far applied first, once the synthesizer is ready; false if it could
    // not be made ready.
    bool Render(float* left, float* right, int frames);

private:
    struct Engine;
    const Sound m_sound;
    const std::string m_soundFont;
    std::unique_ptr<Engine> m_engine;
};
