// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/PcmStream.h"

#include "platform/base/ProgramInfo.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;
// A server that takes longer than this to answer a connection is taken as gone: a note is not
// held up longer than that, on whichever thread sent it.
constexpr auto kAnswerWithin = std::chrono::seconds(1);

} // namespace

PcmStream::~PcmStream() {
    Close();
}

bool PcmStream::OpenPulse() {
    m_loop = pa_mainloop_new();
    if (m_loop && ConnectPulse())
        return true;
    ClosePulse();
    return false;
}

void PcmStream::ClosePulse() {
    DisconnectPulse();
    if (m_loop)
        pa_mainloop_free(m_loop);
    m_loop = nullptr;
}

bool PcmStream::ConnectPulse() {
    // A context whose server went away meanwhile fails the stream: once more with a new one.
    if (m_context && ConnectStream())
        return true;
    DisconnectPulse();
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), GetProgramInfo().name.c_str());
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !Answered(Awaited::Context))
        return DisconnectPulse();
    return ConnectStream() || DisconnectPulse();
}

bool PcmStream::Answered(Awaited awaited) {
    const bool context = awaited == Awaited::Context;
    const auto deadline = Clock::now() + kAnswerWithin;
    for (;;) {
        if (context ? pa_context_get_state(m_context) == PA_CONTEXT_READY
                    : pa_stream_get_state(m_stream) == PA_STREAM_READY)
            return true;
        if (context ? !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
                    : !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0 || m_stop.load() ||
            pa_mainloop_prepare(m_loop, int(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
}

bool PcmStream::ConnectStream() {
    const pa_sample_spec format{PA_SAMPLE_S16LE, std::uint32_t(m_rate), kChannels};
    m_stream = pa_stream_new(m_context, "Music", &format, nullptr);
    if (!m_stream)
        return false;
    // The whole way to the speaker takes latencyMs, split between the server's own buffer and
    // the stream's as the server sees fit, the way pacat asks for it: asking for half of it at a
    // time instead leaves the server no buffer of its own, and it wakes every half millisecond.
    // No prebuffering: once the first write has come, the stream plays on through silence where
    // nothing was written, so that every frame plays at the time it was written for.
    const auto bytes = std::uint32_t(m_latencyFrames * kFrameBytes);
    const pa_buffer_attr buffer{std::uint32_t(-1), bytes, 0, std::uint32_t(-1), std::uint32_t(-1)};
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0 ||
        !Answered(Awaited::Stream))
        return DisconnectStream();
    m_begun = Clock::now();
    m_writtenEnd = 0;
    return true;
}

bool PcmStream::DisconnectStream() {
    if (m_stream) {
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
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_wakeFd < 0 || m_timerFd < 0) {
        Close();
        return false;
    }
    if (OpenPulse())
        return true;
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

bool PcmStream::WritesAhead() const {
    return m_loop != nullptr;
}

bool PcmStream::Begin() {
    return m_loop && (m_stream || ConnectPulse());
}

std::int64_t PcmStream::FrameAt(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at - m_begun).count() * m_rate /
           1'000'000'000;
}

PcmStream::Clock::time_point PcmStream::TimeOf(std::int64_t frame) const {
    return m_begun + std::chrono::nanoseconds(frame * 1'000'000'000 / m_rate);
}

bool PcmStream::WriteAt(std::int64_t frame, const std::int16_t* samples, int frames) {
    if (!m_stream)
        return false;
    // Over a longer sound written before (a held note that was let go since): silence to its
    // end, or the rest of it would still play.
    const std::int64_t end = std::max(m_writtenEnd, frame + frames);
    m_writtenEnd = end;
    // Copied once, straight into the library's blocks that the server reads.
    const auto* from = reinterpret_cast<const unsigned char*>(samples);
    const std::size_t have = std::size_t(frames) * kFrameBytes;
    const std::size_t all = std::size_t(end - frame) * kFrameBytes;
    std::int64_t offset = frame * kFrameBytes;
    pa_seek_mode_t seek = PA_SEEK_ABSOLUTE;
    for (std::size_t done = 0; done < all;) {
        void* block = nullptr;
        std::size_t size = all - done;
        if (pa_stream_begin_write(m_stream, &block, &size) < 0 || !block ||
            (size -= size % kFrameBytes) == 0) {
            DisconnectPulse();
            return false;
        }
        auto* to = static_cast<unsigned char*>(block);
        const std::size_t copied = done < have ? std::min(size, have - done) : 0;
        std::memcpy(to, from + done, copied);
        std::memset(to + copied, 0, size - copied);
        if (pa_stream_write(m_stream, block, size, nullptr, offset, seek) < 0) {
            DisconnectPulse();
            return false;
        }
        done += size;
        offset = 0;
        seek = PA_SEEK_RELATIVE;
    }
    SendWritten();
    if (PulseConnected())
        return true;
    DisconnectPulse();
    return false;
}

void PcmStream::End() {
    if (!m_stream)
        return;
    DisconnectStream();
    SendWritten();
}

void PcmStream::SendWritten() {
    // What the library has to send goes out now, and what the server said meanwhile is read:
    // the thread does not wait on the server's socket between sounds.
    while (pa_mainloop_iterate(m_loop, 0, nullptr) > 0) {
    }
}

void PcmStream::Run(const Fill& fill) {
    if (m_alsa)
        RunAlsa(fill);
}

void PcmStream::WakeAt(Clock::time_point until) {
    // Never: a timer disarmed. The steady clock is CLOCK_MONOTONIC; a time already gone is 1 ns.
    itimerspec when{};
    if (until != Clock::time_point::max()) {
        const auto ns = std::max<std::int64_t>(
            1,
            std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count());
        when.it_value.tv_sec = time_t(ns / 1'000'000'000);
        when.it_value.tv_nsec = long(ns % 1'000'000'000);
    }
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
}

void PcmStream::WaitForWake() {
    pollfd woken[] = {{m_wakeFd, POLLIN, 0}, {m_timerFd, POLLIN, 0}};
    while (!m_stop.load() && poll(woken, 2, -1) < 0 && errno == EINTR) {
    }
    // What woke it is read empty, so that the next wait sleeps: Wake's count, the timer's
    // expiries.
    for (const pollfd& fd : woken) {
        std::uint64_t count = 0;
        if (fd.revents & POLLIN)
            (void)!read(fd.fd, &count, sizeof count);
    }
}

void PcmStream::RunAlsa(const Fill& fill) {
    const int block = std::max(1, m_latencyFrames / 2);
    std::vector<std::int16_t> samples(std::size_t(block) * kChannels);
    while (!m_stop.load()) {
        WaitForWake();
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
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!write(m_wakeFd, &one, sizeof one);
}

void PcmStream::Stop() {
    m_stop = true;
    Wake();
    if (m_loop)
        pa_mainloop_wakeup(m_loop);
}

void PcmStream::Close() {
    ClosePulse();
    if (m_alsa)
        snd_pcm_close(m_alsa);
    m_alsa = nullptr;
    for (int* fd : {&m_wakeFd, &m_timerFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
