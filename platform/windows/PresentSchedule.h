// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// When a view's presents go out, on the main thread's clock in milliseconds: at most one a
// display frame, the first once a frame has passed since the last present that showed
// something, the next ones a frame apart while the drawing goes on. It has no clock or timer of
// its own: the view tells it what happened and when, and sets its timer to Due().

#include <cstdint>

class PresentSchedule {
public:
    // Main thread: the display's frame, as it is where the presents begin.
    void SetFrame(std::int64_t ms) { m_frame = ms; }
    std::int64_t Frame() const { return m_frame; }

    // Main thread: a drawing thread's change asks to be shown. Where the presents are not under
    // way they begin: the first at once where a frame has passed since the last one that showed
    // something, else a frame after it.
    void Requested(std::int64_t now);
    // Main thread: a key came. What it changes is drawn by a drawing thread's next step, after
    // now: a present due sooner than half a frame from now is put off to then, so that it shows
    // that step rather than the frame before it, and no other wake-up brings it forward.
    void KeyCame(std::int64_t now);
    // Main thread, going to sleep after something other than the frame's timer woke it: whether
    // the present goes out now, with that wake-up, rather than on one of its own; it does where
    // it is due within half a frame.
    bool PresentsBeforeSleep(std::int64_t now) const;
    // Main thread: a present went out at now; showed whether it found a change, ended whether the
    // presents end with it (a frame that found none). The next is due a frame later.
    void Presented(std::int64_t now, bool showed, bool ended);

    bool Running() const { return m_running; }
    // When the next present is due, while Running.
    std::int64_t Due() const { return m_due; }

private:
    std::int64_t m_frame = 17;
    bool m_running = false;
    std::int64_t m_due = 0;
    bool m_shownBefore = false;
    std::int64_t m_lastShown = 0;
    bool m_keyWaits = false; // a key's step is awaited: the present is not brought forward
};
