// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A MIDI output for tests that records every message with the moment it arrived.

#include "platform/sound/MidiOutDevice.h"

#include "tests/support/WaitUntil.h"
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingMidiDevice : public MidiOutDevice {
public:
    using Clock = std::chrono::steady_clock;
    struct Message {
        DWORD value = 0;
        Clock::time_point at;
    };

    explicit RecordingMidiDevice(std::string name = "Recorder", bool opens = true)
        : m_name(std::move(name)), m_opens(opens) {}

    std::string Name() const override { return m_name; }
    bool Open() override {
        ++m_opened;
        m_open = m_opens;
        return m_opens;
    }
    void Send(DWORD message) override {
        if (!m_open)
            m_sentWhileClosed = true;
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back({message, Clock::now()});
        }
        m_arrived.notify_all();
    }
    void Close() override { m_open = false; }

    // Waits until count messages have arrived, up to the tests' one deadline.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, kWaitDeadline, [&] { return m_messages.size() >= count; });
    }
    std::vector<Message> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    std::atomic<int> m_opened{0};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_sentWhileClosed{false};

private:
    const std::string m_name;
    const bool m_opens;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Message> m_messages; // guarded by m_mutex
};
