// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: the built-in General MIDI synthesizer, FluidSynth with the TimGM6mb
// SoundFont, played through the desktop's sound server (PulseAudio or PipeWire), else ALSA.
//
// Opening connects the sound output only; the synthesizer and its SoundFont are made ready on
// the synthesizer's own thread, and messages sent before that are played once it is ready.
// Through a sound server, each run of notes out of silence is rendered once and kept
// (RenderedSounds), and written to the stream whole, ahead of its time. A note whose run was kept
// is written by the thread that sends it, which is awake for it anyway, with the release that
// came after it last time: a release that comes at that frame again costs nothing. A phrase that
// loops wakes the synthesizer's thread once a note, to let the stream go after it, and, once
// each of its runs has been heard, renders nothing. With nothing to play the thread sleeps.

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

    // Any thread. Whether the SoundFont is there to be loaded.
    static bool Available();
    // Any thread. Samples per second that the synthesizer renders.
    static int SampleRate();

    std::string Name() const override;
    bool Open() override;
    // The sending thread. Through a sound server, a note whose sound was kept is written
    // here, and the first of a run waits for the server's answer to the stream it connects
    // (a second at most).
    void Send(DWORD message) override;
    void Close() override;

    // The rendering thread, after Open with Sound::IntoBuffer. Renders frames of stereo samples,
    // once the synthesizer is ready; false if it could not be made ready.
    bool Render(float* left, float* right, int frames);

private:
    struct Engine;
    const Sound m_sound;
    const std::string m_soundFont;
    std::unique_ptr<Engine> m_engine;
};
