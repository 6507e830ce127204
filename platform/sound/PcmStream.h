// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: a stream of 16-bit stereo samples to the machine's sound output, the
// desktop's sound server (PulseAudio or PipeWire) if one runs, else ALSA's default device.
//
// To a sound server, the samples are written ahead, each at the frame it is to play at, and
// what was written may be written over until it plays: a sound is handed over whole, rather than
// pulled piece by piece as it plays. One thread at a time writes (Begin, WriteAt, End, WakeAt),
// under a lock of the caller's; it may be the stream's thread or the one that has the sound.
// Between sounds there is no stream on the server, so that it sleeps; a server that went away is
// tried again at the next sound, so the music comes back with it. ALSA's device pulls its samples
// (Run) while something sounds, on a thread of its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct pa_mainloop;
struct pa_context;
struct pa_stream;
typedef struct _snd_pcm snd_pcm_t;

class PcmStream {
public:
    // Pulling: renders frames pairs of samples (left, right) into samples; false once they are
    // silent, so that the stream stops pulling until it is woken.
    using Fill = std::function<bool(std::int16_t* samples, int frames)>;

    PcmStream() = default;
    ~PcmStream();
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    using Clock = std::chrono::steady_clock;

    // Any thread, before the stream is used. Opens the output at rate samples per second with
    // about latencyMs of buffering; false when there is none.
    bool Open(int rate, int latencyMs);
    // Any thread, after Open: whether the samples are written ahead (a sound server: Begin,
    // WriteAt, End) or pulled as they play (ALSA's device: Run).
    bool WritesAhead() const;

    // The writing thread, under the writers' lock. Connects the stream where there is none,
    // frame 0 playing from now on; false when the server cannot be reached or does not answer
    // within a second. The server counts the frames from the first one written: a stream that
    // Begin connected is to be written at once.
    bool Begin();
    // The writing thread, after Begin: the frame that plays at time at, and when frame plays.
    std::int64_t FrameAt(Clock::time_point at) const;
    Clock::time_point TimeOf(std::int64_t frame) const;
    // The writing thread, after Begin. Writes frames pairs of samples (left, right) from frame
    // on, over what was written there, and silence after them up to the end of what was written
    // before; false, with the stream let go, when the server went away.
    bool WriteAt(std::int64_t frame, const std::int16_t* samples, int frames);
    // The writing thread: lets the stream go, with whatever it holds that has not played.
    void End();
    // The writing thread, under the writers' lock: WaitForWake returns at until (never, with
    // Clock::time_point::max()), without waking the stream's thread meanwhile.
    void WakeAt(Clock::time_point until);
    // The stream's thread: until a Wake or a Stop, or the time WakeAt set.
    void WaitForWake();
    // Any thread: whether Stop was called.
    bool Stopping() const { return m_stop.load(); }

    // The stream's thread, pulling: calls fill whenever the output wants samples, from a Wake
    // until fill says the samples are silent; returns after Stop.
    void Run(const Fill& fill);
    // Any thread: there is something to play.
    void Wake();
    // Any thread: Run returns soon, and WaitForWake at once.
    void Stop();
    // Any thread, once the stream's thread is done with it (or never used it).
    void Close();

private:
    void RunAlsa(const Fill& fill); // the stream's thread
    bool OpenPulse();               // Open's thread; on failure, nothing of it left
    void ClosePulse();              // Open's or Close's thread: the stream, context and loop
    // The writing thread (or Open's): the stream on m_loop, and the context first where there
    // is none or its server went away; false, with both let go, when the server cannot be
    // reached.
    bool ConnectPulse();
    bool ConnectStream();        // false, with the stream let go, when it cannot be made
    bool DisconnectStream();     // the writing thread; returns false
    bool DisconnectPulse();      // the writing thread; returns false
    bool PulseConnected() const; // the writing thread
    void SendWritten();          // the writing thread: hands the writes over
    // The writing thread: until the server has made the context or the stream ready, or refused
    // it, for at most a second (less after Stop); whether it is ready.
    enum class Awaited { Context, Stream };
    bool Answered(Awaited awaited);

    int m_rate = 0;
    int m_latencyFrames = 0;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    snd_pcm_t* m_alsa = nullptr;
    Clock::time_point m_begun;     // the writing thread: when frame 0 plays
    std::int64_t m_writtenEnd = 0; // the writing thread: the frame after the last written

    // The stream thread's sleep in WaitForWake: an eventfd for Wake and Stop, a timerfd for
    // WakeAt, which another thread may set again without waking it.
    int m_wakeFd = -1;
    int m_timerFd = -1;
    std::atomic<bool> m_stop{false};
};
