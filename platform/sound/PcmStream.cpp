// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/PcmStream.h"

#include "platform/base/ProgramInfo.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;

} // namespace

PcmStream::~PcmStream() {
    Close();
}

bool PcmStream::OpenPulse() {
    m_loop = pa_mainloop_new();
    return m_loop && ConnectPulse();
}

bool PcmStream::ConnectPulse() {
    // A context whose server went away meanwhile fails the stream: once more with a new one.
    if (m_context && ConnectStream())
        return true;
    DisconnectPulse();
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), GetProgramInfo().name.c_str());
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return DisconnectPulse();
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
            return DisconnectPulse();
    }
    return ConnectStream() || DisconnectPulse();
}

bool PcmStream::ConnectStream() {
    const pa_sample_spec format{PA_SAMPLE_S16LE, std::uint32_t(m_rate), kChannels};
    m_stream = pa_stream_new(m_context, "Music", &format, nullptr);
    if (!m_stream)
        return false;
    // The whole way to the speaker takes latencyMs, split between the server's own buffer and
    // the stream's as the server sees fit, the way pacat asks for it: asking for half of it at a
    // time instead leaves the server no buffer of its own, and it wakes every half millisecond.
    const auto bytes = std::uint32_t(m_latencyFrames * kFrameBytes);
    const pa_buffer_attr buffer{std::uint32_t(-1), bytes, std::uint32_t(-1), std::uint32_t(-1),
                                std::uint32_t(-1)};
    pa_stream_set_underflow_callback(
        m_stream, [](pa_stream*, void* self) { static_cast<PcmStream*>(self)->m_drained = true; },
        this);
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return DisconnectStream();
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
            return DisconnectStream();
    }
}

bool PcmStream::DisconnectStream() {
    if (m_stream) {
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_stream = nullptr;
    return false;
}

bool PcmStream::DisconnectPulse() {
    DisconnectStream();
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    m_context = nullptr;
    return false;
}

bool PcmStream::PulseConnected() const {
    return m_stream && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) &&
           PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

bool PcmStream::Open(int rate, int latencyMs) {
    Close();
    m_rate = rate;
    m_latencyFrames = rate * latencyMs / 1000;
    m_stop = false;
    if (OpenPulse())
        return true;
    Close();
    if (snd_pcm_open(&m_alsa, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        m_alsa = nullptr;
        return false;
    }
    if (snd_pcm_set_params(m_alsa, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels,
                           unsigned(rate), 1, unsigned(latencyMs) * 1000) < 0) {
        Close();
        return false;
    }
    return true;
}

void PcmStream::Run(const Fill& fill) {
    if (m_loop)
        RunPulse(fill);
    else if (m_alsa)
        RunAlsa(fill);
}

void PcmStream::WaitForWake() {
    std::unique_lock lock(m_mutex);
    m_woken.wait(lock, [this] { return m_wake.load() || m_stop.load(); });
}

void PcmStream::RunPulse(const Fill& fill) {
    std::vector<std::int16_t> samples(std::size_t(m_latencyFrames) * kChannels);
    bool playing = false;
    m_drained = true;
    while (!m_stop.load()) {
        if (!m_stream) {
            // Between sounds the stream is let go, so that the server has nothing to mix and
            // sleeps; the next sound connects it again, and the server too if it went away and
            // came back meanwhile, so that the music comes back with it.
            WaitForWake();
            if (m_stop.load() || !ConnectPulse()) {
                m_wake = false;
                continue;
            }
            playing = false;
        }
        const std::size_t request = pa_stream_get_buffer_attr(m_stream)->minreq;
        if (m_wake.exchange(false) && !playing) {
            playing = true;
            m_drained = false;
            // The stream ran dry: silence first, so that this sound comes as late after its
            // rendering as every other.
            std::fill(samples.begin(), samples.end(), 0);
            const std::size_t lead = std::size_t(m_latencyFrames) * kFrameBytes - request;
            pa_stream_write(m_stream, samples.data(),
                            std::min(lead, pa_stream_writable_size(m_stream)), nullptr, 0,
                            PA_SEEK_RELATIVE);
        }
        while (playing) {
            const std::size_t writable =
                std::min(pa_stream_writable_size(m_stream), samples.size() * 2);
            if (writable == std::size_t(-1) || writable < request)
                break;
            const int frames = int(writable / kFrameBytes);
            playing = fill(samples.data(), frames);
            pa_stream_write(m_stream, samples.data(), std::size_t(frames) * kFrameBytes, nullptr, 0,
                            PA_SEEK_RELATIVE);
        }
        // Once what was written has played out (or nothing was), the stream goes.
        if (!playing && m_drained) {
            DisconnectStream();
            continue;
        }
        // Until the server wants more, or a wake-up.
        if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0 || !PulseConnected())
            DisconnectPulse();
    }
}

void PcmStream::RunAlsa(const Fill& fill) {
    const int block = std::max(1, m_latencyFrames / 2);
    std::vector<std::int16_t> samples(std::size_t(block) * kChannels);
    while (!m_stop.load()) {
        WaitForWake();
        m_wake = false;
        for (bool playing = true; playing && !m_stop.load();) {
            playing = fill(samples.data(), block);
            const std::int16_t* from = samples.data();
            for (int left = block; left > 0;) {
                snd_pcm_sframes_t written = snd_pcm_writei(m_alsa, from, snd_pcm_uframes_t(left));
                // A stream that ran dry while nothing played starts over.
                if (written < 0 && snd_pcm_recover(m_alsa, int(written), 1) < 0)
                    return;
                if (written > 0) {
                    from += written * kChannels;
                    left -= int(written);
                }
            }
        }
    }
}

void PcmStream::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_wake = true;
    }
    m_woken.notify_all();
    if (m_loop)
        pa_mainloop_wakeup(m_loop);
}

void PcmStream::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_woken.notify_all();
    if (m_loop)
        pa_mainloop_wakeup(m_loop);
}

void PcmStream::Close() {
    DisconnectPulse();
    if (m_loop)
        pa_mainloop_free(m_loop);
    m_loop = nullptr;
    if (m_alsa)
        snd_pcm_close(m_alsa);
    m_alsa = nullptr;
}
