// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/Kernel.h"

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/SleepSites.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

// Events, waits and critical sections for all threads, plus sleeps that can be traced. The handle
// functions turn a null handle into a failure result and pass the rest to KernelObject, which does
// the locking and blocking. Critical sections also keep a per-thread count, so that work handed to
// AfterCriticalSections runs when LeaveCriticalSection gives up the thread's last section.
HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*) {
    return new KernelObject(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event) {
    if (!event)
        return FALSE;
    event->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    if (!event)
        return FALSE;
    event->Reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs) {
    if (!object)
        return WAIT_FAILED;
    // A successful wait on an auto-reset event also resets it, so one signal releases one waiter.
    return object->Wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE object) {
    if (!object)
        return FALSE;
    object->Release();
    return TRUE;
}

namespace {

// Any thread, tracing on: the sleep begun at start, as SleepUnlessSignalled shows it.
void RecordSleep(std::int64_t start, DWORD milliseconds, bool whole) {
    // One clock reading, as for any span: the end of the sleep is when the thread ran again.
    const std::int64_t woke = trace::Now();
    if (start == 0) // begun before tracing was
        return;
    if (whole)
        trace::Record(kSleepWhole, start, woke - start, long(milliseconds),
                      double(WakeLateness(start, milliseconds, woke)) / 1000.0);
    else
        trace::Record(kSleepCut, start, woke - start, long(milliseconds));
}

// What the calling thread put off until it leaves its critical sections.
struct PutOff {
    void (*task)(void*) = nullptr;
    void* argument = nullptr;
};
constexpr int kPutOff = 4;
// Thread-local, so the count and the put-off list need no lock: each thread sees only its own
// sections and tasks.
thread_local int t_sectionsHeld = 0;
thread_local std::array<PutOff, kPutOff> t_putOff;
thread_local int t_putOffCount = 0;

} // namespace

void InitializeCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
    section->mutex.lock();
    ++t_sectionsHeld;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
    section->mutex.unlock();
    if (--t_sectionsHeld > 0)
        return;
    while (t_putOffCount > 0) {
        // Taken out before the call, newest first: a task may itself enter and leave sections, and
        // that inner leave then drains the rest without running this one again.
        const PutOff work = t_putOff[std::size_t(--t_putOffCount)];
        work.task(work.argument);
    }
}

void AfterCriticalSections(void (*task)(void*), void* argument) {
    if (t_sectionsHeld == 0) {
        task(argument);
        return;
    }
    // The same task with the same argument runs once, however often it is put off.
    for (int i = 0; i < t_putOffCount; ++i) {
        if (t_putOff[std::size_t(i)].task == task && t_putOff[std::size_t(i)].argument == argument)
            return;
    }
    if (t_putOffCount == kPutOff) {
        task(argument); // more than a step ever puts off: better now than never
        return;
    }
    t_putOff[std::size_t(t_putOffCount++)] = {task, argument};
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD SleepUnlessSignalled(HANDLE event, DWORD milliseconds) {
    const std::int64_t start = trace::SpanStart();
    const DWORD result = WaitForSingleObject(event, milliseconds);
    // Tracing may have been switched on during the wait, so start can still be 0 here.
    if (trace::On())
        RecordSleep(start, milliseconds, result == WAIT_TIMEOUT);
    return result;
}

void PacedSleep(DWORD milliseconds) {
    const std::int64_t start = trace::SpanStart();
    Sleep(milliseconds);
    if (trace::On())
        RecordSleep(start, milliseconds, true);
}

std::int64_t WakeLateness(std::int64_t start, DWORD milliseconds, std::int64_t woke) {
    // Widened to 64 bits before multiplying, as 4295 ms in nanoseconds already exceeds 32 bits. A
    // 10 ms sleep begun at 5,000,000 that wakes at 15,080,000 is 80,000 ns late.
    return std::max<std::int64_t>(0, woke - start - std::int64_t(milliseconds) * 1'000'000);
}

DWORD GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned
    // subtraction still gives the right interval across one wrap.
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
