// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: the sound libraries, each opened by its file name (dlopen) when an output
// first needs it rather than at the program's start, so that a start loads the libraries of the
// output it opens and no others: FluidSynth when the built-in synthesizer makes its synthesizer
// (or plays through ALSA's device), PulseAudio when it connects to the sound server, ALSA and
// RtMidi when the sequencer's ports are listed, libcanberra when the first bell rings. The
// program calls each library through its table of the functions it uses. A library that cannot
// be opened, or lacks a function, is told once on stderr with the package that installs it, and
// what needs it does not play. The libraries stay open until the program ends.

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <fluidsynth.h>
#include <pulse/pulseaudio.h>
#include <rtmidi/rtmidi_c.h>

#include <atomic>
#include <string>

class SoundLibraries {
public:
    // The functions of each library that the program calls, named as the library names them.
    struct FluidSynth {
        decltype(&::new_fluid_settings) new_fluid_settings = nullptr;
        decltype(&::delete_fluid_settings) delete_fluid_settings = nullptr;
        decltype(&::fluid_settings_setint) fluid_settings_setint = nullptr;
        decltype(&::fluid_settings_setnum) fluid_settings_setnum = nullptr;
        decltype(&::fluid_settings_setstr) fluid_settings_setstr = nullptr;
        decltype(&::new_fluid_synth) new_fluid_synth = nullptr;
        decltype(&::delete_fluid_synth) delete_fluid_synth = nullptr;
        decltype(&::fluid_synth_sfload) fluid_synth_sfload = nullptr;
        decltype(&::fluid_synth_noteon) fluid_synth_noteon = nullptr;
        decltype(&::fluid_synth_noteoff) fluid_synth_noteoff = nullptr;
        decltype(&::fluid_synth_key_pressure) fluid_synth_key_pressure = nullptr;
        decltype(&::fluid_synth_cc) fluid_synth_cc = nullptr;
        decltype(&::fluid_synth_program_change) fluid_synth_program_change = nullptr;
        decltype(&::fluid_synth_channel_pressure) fluid_synth_channel_pressure = nullptr;
        decltype(&::fluid_synth_pitch_bend) fluid_synth_pitch_bend = nullptr;
        decltype(&::fluid_synth_all_sounds_off) fluid_synth_all_sounds_off = nullptr;
        decltype(&::fluid_synth_write_float) fluid_synth_write_float = nullptr;
        decltype(&::new_fluid_audio_driver2) new_fluid_audio_driver2 = nullptr;
        decltype(&::delete_fluid_audio_driver) delete_fluid_audio_driver = nullptr;
        decltype(&::fluid_set_log_function) fluid_set_log_function = nullptr;
    };
    struct Pulse {
        decltype(&::pa_mainloop_new) pa_mainloop_new = nullptr;
        decltype(&::pa_mainloop_free) pa_mainloop_free = nullptr;
        decltype(&::pa_mainloop_get_api) pa_mainloop_get_api = nullptr;
        decltype(&::pa_mainloop_prepare) pa_mainloop_prepare = nullptr;
        decltype(&::pa_mainloop_poll) pa_mainloop_poll = nullptr;
        decltype(&::pa_mainloop_dispatch) pa_mainloop_dispatch = nullptr;
        decltype(&::pa_mainloop_iterate) pa_mainloop_iterate = nullptr;
        decltype(&::pa_mainloop_wakeup) pa_mainloop_wakeup = nullptr;
        decltype(&::pa_context_new) pa_context_new = nullptr;
        decltype(&::pa_context_connect) pa_context_connect = nullptr;
        decltype(&::pa_context_disconnect) pa_context_disconnect = nullptr;
        decltype(&::pa_context_unref) pa_context_unref = nullptr;
        decltype(&::pa_context_get_state) pa_context_get_state = nullptr;
        decltype(&::pa_proplist_new) pa_proplist_new = nullptr;
        decltype(&::pa_proplist_sets) pa_proplist_sets = nullptr;
        decltype(&::pa_proplist_free) pa_proplist_free = nullptr;
        decltype(&::pa_stream_new_with_proplist) pa_stream_new_with_proplist = nullptr;
        decltype(&::pa_stream_set_write_callback) pa_stream_set_write_callback = nullptr;
        decltype(&::pa_stream_connect_playback) pa_stream_connect_playback = nullptr;
        decltype(&::pa_stream_get_state) pa_stream_get_state = nullptr;
        decltype(&::pa_stream_begin_write) pa_stream_begin_write = nullptr;
        decltype(&::pa_stream_cancel_write) pa_stream_cancel_write = nullptr;
        decltype(&::pa_stream_write) pa_stream_write = nullptr;
        decltype(&::pa_stream_writable_size) pa_stream_writable_size = nullptr;
        decltype(&::pa_stream_disconnect) pa_stream_disconnect = nullptr;
        decltype(&::pa_stream_unref) pa_stream_unref = nullptr;
    };
    struct Alsa {
        decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler = nullptr;
        decltype(&::snd_seq_open) snd_seq_open = nullptr;
        decltype(&::snd_seq_close) snd_seq_close = nullptr;
    };
    // RtMidi's C functions make and free its C++ object, whose other methods are inline in its
    // header.
    struct RtMidi {
        decltype(&::rtmidi_out_create) rtmidi_out_create = nullptr;
        decltype(&::rtmidi_out_free) rtmidi_out_free = nullptr;
    };
    struct Canberra {
        decltype(&::ca_context_create) ca_context_create = nullptr;
        decltype(&::ca_context_destroy) ca_context_destroy = nullptr;
        decltype(&::ca_context_change_props) ca_context_change_props = nullptr;
        decltype(&::ca_context_play) ca_context_play = nullptr;
    };

    // Any thread. Each library's table, the library opened by the first call (FluidSynth's and
    // ALSA's own messages on stderr silenced: the program says itself why it plays no music);
    // null when it cannot be had, which the first call says on stderr.
    static const FluidSynth* LoadFluidSynth();
    static const Pulse* LoadPulse();
    static const Alsa* LoadAlsa();
    static const RtMidi* LoadRtMidi();
    static const Canberra* LoadCanberra();

    // Any thread, for tests: opens a library by file name as the tables do; the message it would
    // give on stderr when it cannot be had, empty when it opens.
    static std::string OpenFailureText(const char* file, const char* package, const char* without);
};

// Any thread. The last error FluidSynth reported on the calling thread since the last call, or
// an empty string; it is kept for the program to say, not printed.
std::string TakeSynthesizerError();
// A thread of a sound library's, no lock: from now on an error that FluidSynth reports on the
// calling thread also sets *flag (FluidSynth's audio drivers report one as their thread ends).
void FlagSynthesizerErrorsOfThisThread(std::atomic<bool>* flag);
