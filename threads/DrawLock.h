#pragma once
// The one way to take the drawing lock: a DrawLockGuard for each drawing step. It also keeps the
// trace of the step's lock: how long the step waited for it and how long it held it.

#include "platform/trace/Trace.h"

// Holds g_drawLock for one drawing step, from its construction to its destruction.
class DrawLockGuard {
public:
    // What the trace shows with the step's hold: the runner's points or a globe's frame.
    enum class Shows { Points, Frame };

    // Drawing thread, not holding g_drawLock: waits for it.
    explicit DrawLockGuard(Shows shows);
    // Drawing thread: lets go of g_drawLock.
    ~DrawLockGuard();
    DrawLockGuard(const DrawLockGuard&) = delete;
    DrawLockGuard& operator=(const DrawLockGuard&) = delete;

    // Drawing thread, holding the lock: the points or the frame of this step.
    void SetValue(long value) { m_value = value; }

private:
    const Shows m_shows;
    long m_value = 0;
    std::int64_t m_locked = 0; // when the lock was had, with tracing on
};

// Drawing thread, no lock: sleeps before a step, in the trace as the step's sleep.
void SleepBeforeStep(int ms);
