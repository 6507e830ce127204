// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/BellPlayer.h"

#include "platform/base/ProgramInfo.h"

#include "platform/kernel/MainThreadQueue.h"
#include "platform/kernel/ThreadName.h"
#include "platform/sound/SoundLibraries.h"

#include <QApplication>

#include <system_error>

BellPlayer& BellPlayer::Instance() {
    static BellPlayer player;
    return player;
}

BellPlayer::~BellPlayer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void BellPlayer::Ring() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_pending = true;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] {
                    ThreadName::SetCurrentInSystemOnly("bell");
                    Loop();
                });
            } catch (const std::system_error&) {
                // No thread to be had (a process limit): this bell is the window system's, and
                // a later ring tries for the thread again.
                m_pending = false;
                RingWindowSystemBell();
                m_played.fetch_add(1);
                return;
            }
        }
    }
    m_wake.notify_one();
}

void BellPlayer::RingWindowSystemBell() {
    // QApplication::beep talks to the window system: only the main thread may call it.
    RunOnMainThread([this] {
        QApplication::beep();
        m_windowSystemBells.fetch_add(1);
    });
}

void BellPlayer::Loop() {
    // The library is opened by the first bell, on this thread. The context belongs to this
    // thread alone; it lives as long as the thread, so that a bell still sounding is not cut off.
    const SoundLibraries::Canberra* canberra = SoundLibraries::LoadCanberra();
    ca_context* context = nullptr;
    if (canberra && canberra->ca_context_create(&context) == CA_SUCCESS)
        canberra->ca_context_change_props(context, CA_PROP_APPLICATION_NAME,
                                          GetProgramInfo().name.c_str(), nullptr);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stop; });
        if (m_stop)
            break;
        m_pending = false;
        lock.unlock();
        const bool played =
            context && canberra->ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell",
                                                 CA_PROP_EVENT_DESCRIPTION, "Collision",
                                                 nullptr) == CA_SUCCESS;
        if (!played)
            RingWindowSystemBell();
        m_played.fetch_add(1);
        lock.lock();
    }
    lock.unlock();
    if (context)
        canberra->ca_context_destroy(context);
}
