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

bool PcmStream::OpenPulse(int rate) {
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), GetProgramInfo().name.c_str());
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
            return false;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, std::uint32_t(rate), kChannels};
    m_stream = pa_stream_new(m_context, "Music", &spec, nullptr);
    if (!m_stream)
        return false;
    // The whole way to the speaker takes latencyMs, and the server asks for half of it at a
    // time: two wake-ups per buffer, not dozens.
    const auto bytes = std::uint32_t(m_latencyFrames * kFrameBytes);
    const pa_buffer_attr buffer{std::uint32_t(-1), bytes, std::uint32_t(-1), bytes / 2,
                                std::uint32_t(-1)};
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return false;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
            return false;
    }
}

bool PcmStream::Open(int rate, int latencyMs) {
    Close();
    m_rate = rate;
    m_latencyFrames = rate * latencyMs / 1000;
    m_stop = false;
    if (OpenPulse(rate))
        return true;
    Close();
    m_rate = rate;
    m_latencyFrames = rate * latencyMs / 1000;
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
    if (m_stream)
        RunPulse(fill);
    else if (m_alsa)
        RunAlsa(fill);
}

void PcmStream::RunPulse(const Fill& fill) {
    std::vector<std::int16_t> samples(std::size_t(m_latencyFrames) * kChannels);
    const std::size_t request = pa_stream_get_buffer_attr(m_stream)->minreq;
    bool playing = false;
    while (!m_stop.load()) {
        if (m_wake.exchange(false) && !playing) {
            playing = true;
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
        // Until the server wants more, or a wake-up.
        if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
            return;
    }
}

void PcmStream::RunAlsa(const Fill& fill) {
    const int block = std::max(1, m_latencyFrames / 2);
    std::vector<std::int16_t> samples(std::size_t(block) * kChannels);
    while (!m_stop.load()) {
        {
            std::unique_lock lock(m_mutex);
            m_woken.wait(lock, [this] { return m_wake.load() || m_stop.load(); });
        }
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
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_stream = nullptr;
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    m_context = nullptr;
    if (m_loop)
        pa_mainloop_free(m_loop);
    m_loop = nullptr;
    if (m_alsa)
        snd_pcm_close(m_alsa);
    m_alsa = nullptr;
}
