// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/PresentSchedule.h"

#include <algorithm>

void PresentSchedule::Requested(std::int64_t now) {
    if (m_running)
        return;
    m_running = true;
    m_due = m_shownBefore ? std::max(now, m_lastShown + m_frame) : now;
}

void PresentSchedule::KeyCame(std::int64_t now) {
    if (!m_running)
        return; // the step's change asks for its own present, at once where a frame has passed
    // Presenting at the key would show the frame before the step and hold the step's change
    // back a whole frame; waiting for the frame's end may be longer than the step takes.
    m_due = std::max(m_due, now + m_frame / 2);
    m_keyWaits = true;
}

bool PresentSchedule::PresentsBeforeSleep(std::int64_t now) const {
    return m_running && !m_keyWaits && m_due - now <= m_frame - m_frame / 2;
}

void PresentSchedule::Presented(std::int64_t now, bool showed, bool ended) {
    if (showed) {
        m_shownBefore = true;
        m_lastShown = now;
    }
    m_keyWaits = false;
    m_running = !ended;
    m_due = now + m_frame;
}
