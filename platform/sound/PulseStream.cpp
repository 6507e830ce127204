// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/PulseStream.h"

#include "platform/base/ProgramInfo.h"
#include "platform/sound/SoundLibraries.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace {

constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * sizeof(float);
// How long Open waits for each of the server's answers.
constexpr auto kAnswerWithin = std::chrono::seconds(1);

// Any thread, once Open has found PulseAudio: its functions.
const SoundLibraries::Pulse& Pa() {
    return *SoundLibraries::LoadPulse();
}

} // namespace

PulseStream::~PulseStream() {
    Close();
}

bool PulseStream::Ready(pa_stream* stream) {
    const auto until = std::chrono::steady_clock::now() + kAnswerWithin;
    for (;;) {
        if (stream) {
            const pa_stream_state_t state = Pa().pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
        } else {
            const pa_context_state_t state = Pa().pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || Pa().pa_mainloop_prepare(m_loop, int(left.count())) < 0 ||
            Pa().pa_mainloop_poll(m_loop) < 0 || Pa().pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
}

bool PulseStream::Open(int rate, int bufferFrames, int requestFrames, Render render) {
    // The library is opened with the first stream.
    if (!SoundLibraries::LoadPulse())
        return false;
    m_render = std::move(render);
    m_stop = false;
    m_ended = false;
    m_loop = Pa().pa_mainloop_new();
    if (!m_loop)
        return false;
    m_context =
        Pa().pa_context_new(Pa().pa_mainloop_get_api(m_loop), GetProgramInfo().name.c_str());
    // No server of its own is started for the program: the desktop's, or none.
    if (!m_context ||
        Pa().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !Ready(nullptr)) {
        Close();
        return false;
    }
    pa_proplist* properties = Pa().pa_proplist_new();
    Pa().pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, std::uint32_t(rate), kChannels};
    m_stream = Pa().pa_stream_new_with_proplist(m_context, "Music", &format, nullptr, properties);
    Pa().pa_proplist_free(properties);
    if (!m_stream) {
        Close();
        return false;
    }
    const auto buffer = std::uint32_t(std::size_t(bufferFrames) * kFrameBytes);
    const auto request = std::uint32_t(std::size_t(requestFrames) * kFrameBytes);
    const pa_buffer_attr attributes{std::uint32_t(-1), buffer, std::uint32_t(-1), request,
                                    std::uint32_t(-1)};
    Pa().pa_stream_set_write_callback(m_stream, &PulseStream::Requested, this);
    // The server runs its sink at the latency the buffer leaves, rather than its own longest.
    if (Pa().pa_stream_connect_playback(m_stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY,
                                        nullptr, nullptr) < 0 ||
        !Ready(m_stream)) {
        Close();
        return false;
    }
    // What the server asked for while Open waited is rendered by the stream's thread, as it starts.
    m_running = true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Close();
        return false;
    }
    return true;
}

void PulseStream::Run() {
    const std::size_t asked = Pa().pa_stream_writable_size(m_stream);
    if (asked != std::size_t(-1))
        Requested(m_stream, asked, this);
    while (!m_stop.load()) {
        if (Pa().pa_mainloop_iterate(m_loop, 1, nullptr) < 0 ||
            !PA_CONTEXT_IS_GOOD(Pa().pa_context_get_state(m_context)) ||
            !PA_STREAM_IS_GOOD(Pa().pa_stream_get_state(m_stream))) {
            m_ended = true;
            return;
        }
    }
}

void PulseStream::Requested(pa_stream* stream, std::size_t bytes, void* data) {
    PulseStream& self = *static_cast<PulseStream*>(data);
    // Asked while Open waits for the stream on its own thread: that is left to the stream's.
    if (!self.m_running)
        return;
    // Rendered straight into the memory that goes to the server, which may come in smaller
    // pieces than asked for.
    while (bytes >= kFrameBytes) {
        void* samples = nullptr;
        std::size_t room = bytes;
        if (Pa().pa_stream_begin_write(stream, &samples, &room) < 0 || !samples)
            return;
        const std::size_t frames = std::min(room, bytes) / kFrameBytes;
        if (frames == 0) {
            Pa().pa_stream_cancel_write(stream);
            return;
        }
        self.m_render(static_cast<float*>(samples), int(frames));
        if (Pa().pa_stream_write(stream, samples, frames * kFrameBytes, nullptr, 0,
                                 PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= frames * kFrameBytes;
    }
}

void PulseStream::Close() {
    m_stop = true;
    if (m_loop)
        Pa().pa_mainloop_wakeup(m_loop);
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    if (m_stream) {
        Pa().pa_stream_disconnect(m_stream);
        Pa().pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        Pa().pa_context_disconnect(m_context);
        Pa().pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop) {
        Pa().pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}
