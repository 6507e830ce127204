// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: a stream of 16-bit stereo samples to the machine's sound output, the
// desktop's sound server (PulseAudio or PipeWire) if one runs, else ALSA's default device.
// The stream pulls its samples on a thread of its own while something sounds and sleeps while
// nothing does, with no stream on the sound server then, so that the server sleeps too; every
// sound comes out the same time after it was rendered. A sound server that goes away is tried
// again at the next sound, so the music comes back with it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

struct pa_mainloop;
struct pa_context;
struct pa_stream;
typedef struct _snd_pcm snd_pcm_t;

class PcmStream {
public:
    // Renders frames pairs of samples (left, right) into samples; false once they are silent,
    // so that the stream stops pulling until it is woken.
    using Fill = std::function<bool(std::int16_t* samples, int frames)>;

    PcmStream() = default;
    ~PcmStream();
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    // Any thread, before Run. Opens the output at rate samples per second with about latencyMs
    // of buffering; false when there is none.
    bool Open(int rate, int latencyMs);
    // The stream's thread: calls fill whenever the output wants samples, from a Wake until fill
    // says the samples are silent; returns after Stop.
    void Run(const Fill& fill);
    // Any thread: there is something to play; Run pulls again.
    void Wake();
    // Any thread: Run returns soon.
    void Stop();
    // Any thread, once Run has returned (or never ran).
    void Close();

private:
    void RunPulse(const Fill& fill); // the stream's thread
    void RunAlsa(const Fill& fill);  // the stream's thread
    bool OpenPulse();                // Open's thread
    // The stream's thread (or Open's): the stream on m_loop, and the context first where there
    // is none or its server went away; false, with both let go, when the server cannot be
    // reached.
    bool ConnectPulse();
    bool ConnectStream();        // false, with the stream let go, when it cannot be made
    bool DisconnectStream();     // the thread that owns the stream; returns false
    bool DisconnectPulse();      // the thread that owns the stream; returns false
    bool PulseConnected() const; // the thread that owns the stream
    void WaitForWake();          // the stream's thread: until a Wake or a Stop

    int m_rate = 0;
    int m_latencyFrames = 0;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    snd_pcm_t* m_alsa = nullptr;
    bool m_drained = true; // the stream's thread: the server played out all that was written

    std::mutex m_mutex; // for the stream thread's sleep in WaitForWake
    std::condition_variable m_woken;
    std::atomic<bool> m_wake{false};
    std::atomic<bool> m_stop{false};
};
