// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/SoundLibraries.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <mutex>
#include <utility>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

thread_local std::string t_synthesizerError;
thread_local std::atomic<bool>* t_errorFlag = nullptr;

void KeepSynthesizerError(int, const char* message, void*) {
    t_synthesizerError = message ? message : "";
    if (t_errorFlag)
        *t_errorFlag = true;
}

} // namespace

void QuietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(IgnoreAlsaError);
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, level <= FLUID_ERR ? KeepSynthesizerError : nullptr,
                                   nullptr);
    });
}

std::string TakeSynthesizerError() {
    return std::exchange(t_synthesizerError, std::string());
}

void FlagSynthesizerErrorsOfThisThread(std::atomic<bool>* flag) {
    t_errorFlag = flag;
}
