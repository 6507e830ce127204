// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/SoundLibraries.h"

#include "platform/base/ProgramInfo.h"

#include <dlfcn.h>

#include <cstdio>
#include <utility>

namespace {

// The libraries' file names (their sonames) and the Debian packages that install them, as the
// build found them.
constexpr const char* kFluidSynthFile = SKELVOR_FLUIDSYNTH_FILE;
constexpr const char* kFluidSynthPackage = SKELVOR_FLUIDSYNTH_PACKAGE;
constexpr const char* kPulseFile = SKELVOR_PULSE_FILE;
constexpr const char* kPulsePackage = SKELVOR_PULSE_PACKAGE;
constexpr const char* kAlsaFile = SKELVOR_ALSA_FILE;
constexpr const char* kAlsaPackage = SKELVOR_ALSA_PACKAGE;
constexpr const char* kRtMidiFile = SKELVOR_RTMIDI_FILE;
constexpr const char* kRtMidiPackage = SKELVOR_RTMIDI_PACKAGE;
constexpr const char* kCanberraFile = SKELVOR_CANBERRA_FILE;
constexpr const char* kCanberraPackage = SKELVOR_CANBERRA_PACKAGE;

// One library being opened and its functions bound, on the thread that first needs it.
class Opening {
public:
    // The three strings are held as bare pointers, so they must outlive the Opening; without is
    // the clause that says what the user loses, and FailureText puts it after the colon.
    Opening(const char* file, const char* package, const char* without)
        : m_file(file), m_package(package), m_without(without) {
        // Local: the program reaches it only through its table. Never closed: its threads may
        // run until the program ends.
        m_handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        // RTLD_NOW resolves the library's undefined functions during dlopen, so a library with an
        // unmet dependency fails here and not in the middle of playing.
        if (!m_handle) {
            const char* error = dlerror();
            // dlerror may return null, and a std::string cannot be assigned from null. The text
            // also keeps m_why from staying empty after a failure.
            m_why = error ? error : "not found";
        }
    }

    // Binds function to the library's symbol of that name; a missing one spoils the opening.
    template <typename Function> void Bind(const char* name, Function*& function) {
        // Cleared first, so that a failed Bind leaves null in the table whatever was there before.
        // Function is deduced from the table's member, whose type comes from the library's header;
        // dlsym itself checks the name only, not the signature.
        function = nullptr;
        // After the first failure nothing more is looked up, so m_why names the first missing
        // function and later calls cannot overwrite it.
        if (!m_handle || !m_why.empty())
            return;
        function = reinterpret_cast<Function*>(dlsym(m_handle, name));
        if (!function)
            m_why = std::string("it has no function ") + name;
    }

    // The handle alone is not enough: a library that opened but lacks a bound function has a
    // handle and a reason in m_why, and counts as not opened.
    bool Opened() const { return m_handle && m_why.empty(); }

    // Why the library cannot be had, as the program says it; empty when it opened.
    std::string FailureText() const {
        if (Opened())
            return {};
        // For a missing function the bracketed reason reads, for example, "it has no function
        // snd_seq_open"; for a failed dlopen it is the system's own text.
        return GetProgramInfo().command.str() + ": the sound library " + m_file +
               " cannot be opened (" + m_why + "): " + m_without + " (Debian package " + m_package +
               ")";
    }

    // Said once, by the first call of the table's loader.
    bool Told() const {
        // Nothing here remembers that the message was given. It appears once because each loader
        // calls this inside the initializer of a static, which runs a single time.
        if (!Opened())
            std::fprintf(stderr, "%s\n", FailureText().c_str());
        return Opened();
    }

private:
    const char* m_file;
    const char* m_package;
    const char* m_without;
    // Null if dlopen failed. There is no destructor to close it, so a loader's Opening can go out
    // of scope while the function pointers in its table stay valid.
    void* m_handle = nullptr;
    std::string m_why;
};

// The parameters must match ALSA's error handler type, variadic tail included, since ALSA calls
// this through a pointer of that type.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// One text per thread, so an error must be taken on the thread where it was reported; a later
// error replaces one not yet taken.
thread_local std::string t_synthesizerError;
// Not owned; null until the thread registers a flag.
thread_local std::atomic<bool>* t_errorFlag = nullptr;

// Installed by LoadFluidSynth for the levels up to FLUID_ERR. The text can be read on the
// reporting thread alone, so the flag is what lets another thread learn that there was an error. A
// null message is kept as an empty text but still sets the flag.
void KeepSynthesizerError(int, const char* message, void*) {
    t_synthesizerError = message ? message : "";
    if (t_errorFlag)
        *t_errorFlag = true;
}

} // namespace

const SoundLibraries::FluidSynth* SoundLibraries::LoadFluidSynth() {
    // The language runs a static's initializer once, and threads that call meanwhile wait for it.
    // The result is kept even when it is null, so a failed library is not tried again until the
    // program restarts. The table is a static too, which keeps the returned address valid.
    static const FluidSynth* const loaded = []() -> const FluidSynth* {
        static FluidSynth f;
        Opening library(kFluidSynthFile, kFluidSynthPackage,
                        "the built-in synthesizer stays silent");
        library.Bind("new_fluid_settings", f.new_fluid_settings);
        library.Bind("delete_fluid_settings", f.delete_fluid_settings);
        library.Bind("fluid_settings_setint", f.fluid_settings_setint);
        library.Bind("fluid_settings_setnum", f.fluid_settings_setnum);
        library.Bind("fluid_settings_setstr", f.fluid_settings_setstr);
        library.Bind("new_fluid_synth", f.new_fluid_synth);
        library.Bind("delete_fluid_synth", f.delete_fluid_synth);
        library.Bind("fluid_synth_sfload", f.fluid_synth_sfload);
        library.Bind("fluid_synth_noteon", f.fluid_synth_noteon);
        library.Bind("fluid_synth_noteoff", f.fluid_synth_noteoff);
        library.Bind("fluid_synth_key_pressure", f.fluid_synth_key_pressure);
        library.Bind("fluid_synth_cc", f.fluid_synth_cc);
        library.Bind("fluid_synth_program_change", f.fluid_synth_program_change);
        library.Bind("fluid_synth_channel_pressure", f.fluid_synth_channel_pressure);
        library.Bind("fluid_synth_pitch_bend", f.fluid_synth_pitch_bend);
        library.Bind("fluid_synth_all_sounds_off", f.fluid_synth_all_sounds_off);
        library.Bind("fluid_synth_write_float", f.fluid_synth_write_float);
        library.Bind("new_fluid_audio_driver2", f.new_fluid_audio_driver2);
        library.Bind("delete_fluid_audio_driver", f.delete_fluid_audio_driver);
        library.Bind("fluid_set_log_function", f.fluid_set_log_function);
        if (!library.Told())
            return nullptr;
        // FluidSynth's own messages are kept for the program to say; its ALSA driver's, silenced.
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            f.fluid_set_log_function(level, level <= FLUID_ERR ? KeepSynthesizerError : nullptr,
                                     nullptr);
        // Called for its side effect, the handler that silences ALSA. The result is not looked at:
        // FluidSynth's table is returned even where ALSA cannot be opened.
        LoadAlsa();
        return &f;
    }();
    return loaded;
}

const SoundLibraries::Pulse* SoundLibraries::LoadPulse() {
    static const Pulse* const loaded = []() -> const Pulse* {
        static Pulse f;
        Opening library(kPulseFile, kPulsePackage,
                        "the built-in synthesizer cannot play through the sound server");
        library.Bind("pa_mainloop_new", f.pa_mainloop_new);
        library.Bind("pa_mainloop_free", f.pa_mainloop_free);
        library.Bind("pa_mainloop_get_api", f.pa_mainloop_get_api);
        library.Bind("pa_mainloop_prepare", f.pa_mainloop_prepare);
        library.Bind("pa_mainloop_poll", f.pa_mainloop_poll);
        library.Bind("pa_mainloop_dispatch", f.pa_mainloop_dispatch);
        library.Bind("pa_mainloop_iterate", f.pa_mainloop_iterate);
        library.Bind("pa_mainloop_wakeup", f.pa_mainloop_wakeup);
        library.Bind("pa_context_new", f.pa_context_new);
        library.Bind("pa_context_connect", f.pa_context_connect);
        library.Bind("pa_context_disconnect", f.pa_context_disconnect);
        library.Bind("pa_context_unref", f.pa_context_unref);
        library.Bind("pa_context_get_state", f.pa_context_get_state);
        library.Bind("pa_proplist_new", f.pa_proplist_new);
        library.Bind("pa_proplist_sets", f.pa_proplist_sets);
        library.Bind("pa_proplist_free", f.pa_proplist_free);
        library.Bind("pa_stream_new_with_proplist", f.pa_stream_new_with_proplist);
        library.Bind("pa_stream_set_write_callback", f.pa_stream_set_write_callback);
        library.Bind("pa_stream_connect_playback", f.pa_stream_connect_playback);
        library.Bind("pa_stream_get_state", f.pa_stream_get_state);
        library.Bind("pa_stream_begin_write", f.pa_stream_begin_write);
        library.Bind("pa_stream_cancel_write", f.pa_stream_cancel_write);
        library.Bind("pa_stream_write", f.pa_stream_write);
        library.Bind("pa_stream_writable_size", f.pa_stream_writable_size);
        library.Bind("pa_stream_disconnect", f.pa_stream_disconnect);
        library.Bind("pa_stream_unref", f.pa_stream_unref);
        // All or nothing: one missing function withholds the whole table, so a caller that gets a
        // table need not test its members.
        return library.Told() ? &f : nullptr;
    }();
    return loaded;
}

// Also called by LoadFluidSynth and LoadCanberra, so the first of them to run may be what opens
// ALSA. It calls no other loader, which keeps these nested initializations from waiting on each
// other.
const SoundLibraries::Alsa* SoundLibraries::LoadAlsa() {
    static const Alsa* const loaded = []() -> const Alsa* {
        static Alsa f;
        Opening library(kAlsaFile, kAlsaPackage, "no ALSA output can be used");
        library.Bind("snd_lib_error_set_handler", f.snd_lib_error_set_handler);
        library.Bind("snd_seq_open", f.snd_seq_open);
        library.Bind("snd_seq_close", f.snd_seq_close);
        // Must come before the handler is set: after a failed opening that pointer may be null.
        if (!library.Told())
            return nullptr;
        // ALSA's messages (its own, and those of the libraries that use it) stay off stderr.
        f.snd_lib_error_set_handler(IgnoreAlsaError);
        return &f;
    }();
    return loaded;
}

// SequencerPortOutput asks for this table only after it has opened ALSA's sequencer once, so a
// machine without one does not load RtMidi.
const SoundLibraries::RtMidi* SoundLibraries::LoadRtMidi() {
    static const RtMidi* const loaded = []() -> const RtMidi* {
        static RtMidi f;
        Opening library(kRtMidiFile, kRtMidiPackage, "the sequencer's ports are not listed");
        library.Bind("rtmidi_out_create", f.rtmidi_out_create);
        library.Bind("rtmidi_out_free", f.rtmidi_out_free);
        return library.Told() ? &f : nullptr;
    }();
    return loaded;
}

const SoundLibraries::Canberra* SoundLibraries::LoadCanberra() {
    static const Canberra* const loaded = []() -> const Canberra* {
        static Canberra f;
        Opening library(kCanberraFile, kCanberraPackage,
                        "the desktop's bell sound is not played, the window system's bell rings");
        library.Bind("ca_context_create", f.ca_context_create);
        library.Bind("ca_context_destroy", f.ca_context_destroy);
        library.Bind("ca_context_change_props", f.ca_context_change_props);
        library.Bind("ca_context_play", f.ca_context_play);
        // A failed libcanberra returns here, before ALSA would be opened on its behalf.
        if (!library.Told())
            return nullptr;
        // Its ALSA output's messages stay off stderr too.
        LoadAlsa();
        return &f;
    }();
    return loaded;
}

// Goes round the tables: every call tries dlopen afresh and prints nothing. No function is bound,
// so only a failure to open the file gives a text, not a missing function.
std::string SoundLibraries::OpenFailureText(const char* file, const char* package,
                                            const char* without) {
    return Opening(file, package, without).FailureText();
}

std::string TakeSynthesizerError() {
    // Leaves an empty string behind, so a second call without a new error in between returns
    // nothing.
    return std::exchange(t_synthesizerError, std::string());
}

// The flag is kept by address: it must outlive the thread's last report, or be replaced first.
// Null ends the flagging, and an error reported before this call does not set the new flag.
void FlagSynthesizerErrorsOfThisThread(std::atomic<bool>* flag) {
    t_errorFlag = flag;
}
