// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Kernel services: events, waits, critical sections, sleeping and the millisecond tick counter.

#include "platform/base/WinTypes.h"
#include "platform/kernel/ThreadSafety.h"

#include <cstdint>
#include <mutex>

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x000;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// An event; manualReset and initialState as BOOL. Any thread.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 once the object is signalled (a thread: once it has ended), WAIT_TIMEOUT when
// timeoutMs ran out first, WAIT_FAILED for a null handle. Any thread.
DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs);
// Releases the handle; the object goes with its last handle. Any thread.
BOOL CloseHandle(HANDLE object);

// A critical section: a non-recursive lock; never entered twice by one thread.
struct CAPABILITY("critical section") CRITICAL_SECTION {
    std::mutex mutex;
};
// Main thread, once, before any thread uses the section.
void InitializeCriticalSection(CRITICAL_SECTION* section);
// Any thread, not holding the section already.
void EnterCriticalSection(CRITICAL_SECTION* section) ACQUIRE(*section);
// Any thread, holding the section. Runs what the thread put off until it held none
// (AfterCriticalSections) once this was its last.
void LeaveCriticalSection(CRITICAL_SECTION* section) RELEASE(*section);
// Any thread: calls task(argument) once the calling thread holds no critical section, at once if
// it holds none. Work that would make another thread wait, a wake-up above all, is thus kept out
// of the sections. Up to a few tasks wait per thread, each only once; none allocates.
void AfterCriticalSections(void (*task)(void*), void* argument);

// Any thread.
void Sleep(DWORD milliseconds);
// Any thread: a paced sleep that event cuts short once it is signalled, for a thread that
// sleeps between steps until it is asked to stop. The trace shows it as the thread's "sleep" of
// that many milliseconds, and, where it ran its whole time, with late_us: how late the thread
// ran again after the sleep's end as asked (WakeLateness), the wait that a thread's priority
// changes for a thread that mostly sleeps. WAIT_OBJECT_0 where the event ended it, WAIT_TIMEOUT
// after the whole sleep.
DWORD SleepUnlessSignalled(HANDLE event, DWORD milliseconds);
// Any thread: a paced sleep that nothing cuts short, shown in the trace as SleepUnlessSignalled's.
void PacedSleep(DWORD milliseconds);
// The time from the end of a sleep of that many milliseconds begun at start to woke (nanoseconds
// of the trace's clock, trace::Now), never below 0: how late the sleeping thread ran again.
std::int64_t WakeLateness(std::int64_t start, DWORD milliseconds, std::int64_t woke);
// Milliseconds from a monotonic clock as an unsigned 32-bit count that wraps. Any thread.
DWORD GetTickCount();
