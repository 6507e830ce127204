// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: one playback stream of float stereo samples to the desktop's sound server
// (PulseAudio, or PipeWire's PulseAudio service), played by a thread of its own that renders
// what the server asks for when it asks, and otherwise sleeps in the sound library's loop. The
// server keeps a buffer of bufferFrames and asks for requestFrames at a time: a few wake-ups a
// second, for the server and for the program.

#include <atomic>
#include <functional>
#include <thread>

struct pa_mainloop;
struct pa_context;
struct pa_stream;

class PulseStream {
public:
    // The stream's thread: frames of stereo samples into samples, left and right in turns.
    using Render = std::function<void(float* samples, int frames)>;

    PulseStream() = default;
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Any thread, while the stream is closed: connects to the server (waiting a second at most
    // for its answers) and starts the stream's thread; false, with nothing left open, when there
    // is no server or it refuses the stream.
    bool Open(int rate, int bufferFrames, int requestFrames, Render render);
    // The thread that opens and closes it: whether it is open.
    bool Opened() const { return m_stream != nullptr; }
    // Any thread: whether the stream's thread has ended because the server went away.
    bool Ended() const { return m_ended.load(); }
    // Any thread but the stream's: ends the stream's thread and lets the stream go.
    void Close();

private:
    void Run(); // the stream's thread
    // The stream's thread: the server asks for bytes (also called on Open's thread while it
    // waits for the stream, which leaves them to the stream's thread).
    static void Requested(pa_stream* stream, std::size_t bytes, void* self);
    // Open's thread: until the context (stream null) or the stream is ready, a second at most.
    bool Ready(pa_stream* stream);

    Render m_render;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // Set by Open before the stream's thread starts, cleared by Close after it ended: whether the
    // server's requests are the stream thread's to render (rather than Open's thread's, waiting).
    bool m_running = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
};
