// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A trace of what the program's threads do, on one time axis: complete events (a span with a
// start and a duration), instant events and counters, recorded into a buffer per thread.
//
// Recording takes no lock that another thread may hold: each thread writes only its own ring of
// events, and the writer of the trace reads those rings without stopping their threads. A
// thread's ring keeps its newest events up to the cap given to Start; older ones are dropped
// and counted. With tracing off every recording point costs one test of a flag.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trace {

// What an argument of an event holds. Text is a string with static storage (a literal);
// Thread is no argument but the id of the thread that the event belongs to.
enum class ArgKind : std::uint8_t { None, Int, Real, Text, Thread };

// What the summary makes of an event: the wait for the drawing lock, the span it was held for
// (one per drawing step), a thread's priority level being set (its text argument), a level
// refused (the level asked for, then the level kept, both text), or a paced sleep that ran its
// whole time (its second argument how late the thread ran again after it, in microseconds).
enum class Role : std::uint8_t { Plain, LockWait, LockHold, Priority, PriorityRefused, Sleep };

// One recording point in the code: a static object that names the event and its arguments.
struct Site {
    const char* name;
    char phase; // 'X' complete, 'i' instant, 'C' counter
    const char* arg0 = nullptr;
    ArgKind kind0 = ArgKind::None;
    const char* arg1 = nullptr;
    ArgKind kind1 = ArgKind::None;
    Role role = Role::Plain;

    // The same site with the summary's role.
    constexpr Site As(Role r) const {
        Site site = *this;
        site.role = r;
        return site;
    }
};

// Sites whose arguments, where named, are integers: a span of time ('X'), an instant ('i') and a
// counter ('C').
constexpr Site Span(const char* name, const char* arg0 = nullptr, const char* arg1 = nullptr) {
    return {.name = name,
            .phase = 'X',
            .arg0 = arg0,
            .kind0 = arg0 ? ArgKind::Int : ArgKind::None,
            .arg1 = arg1,
            .kind1 = arg1 ? ArgKind::Int : ArgKind::None};
}
constexpr Site Instant(const char* name, const char* arg0 = nullptr, const char* arg1 = nullptr) {
    Site site = Span(name, arg0, arg1);
    site.phase = 'i';
    return site;
}
constexpr Site Counter(const char* name, const char* arg) {
    Site site = Span(name, arg);
    site.phase = 'C';
    return site;
}

// An argument's value, read as the site's kind says.
class Arg {
public:
    Arg() = default;
    Arg(int value) : m_bits(std::uint64_t(std::int64_t(value))) {}
    Arg(long value) : m_bits(std::uint64_t(std::int64_t(value))) {}
    Arg(long long value) : m_bits(std::uint64_t(value)) {}
    Arg(double value);
    Arg(const char* text) : m_bits(std::uint64_t(reinterpret_cast<std::uintptr_t>(text))) {}

    std::uint64_t Bits() const { return m_bits; }
    static Arg FromBits(std::uint64_t bits);
    std::int64_t Int() const { return std::int64_t(m_bits); }
    double Real() const;
    const char* Text() const { return reinterpret_cast<const char*>(std::uintptr_t(m_bits)); }

private:
    std::uint64_t m_bits = 0;
};

// One recorded event. Times are nanoseconds of the steady clock.
struct Event {
    const Site* site = nullptr;
    std::int64_t start = 0;
    std::int64_t duration = 0;
    Arg arg0;
    Arg arg1;
};

struct Options {
    std::size_t eventsPerThread = 32768; // each thread's newest events kept
    std::size_t threadsKept = 48;        // past this, the events of the oldest ended threads go
};

namespace detail {
extern std::atomic<bool> g_on;
}

// Any thread: whether tracing is on. Turned on once, before the threads that record start, and
// never off while they run (only tests turn it off, when no other thread records).
inline bool On() {
    return detail::g_on.load(std::memory_order_relaxed);
}

// Main thread, before any thread records: turns tracing on from now.
void Start(const Options& options = {});
// Main thread, while no other thread records: turns tracing off and forgets every event.
void StopForTesting();

// Any thread: nanoseconds of the steady clock, the clock of every event.
std::int64_t Now();
// Any thread: the system's id of the calling thread.
long CurrentThreadId();

// Any thread, tracing on: records an event on the calling thread (or on the thread named by an
// argument of kind Thread). No lock.
void Record(const Site& site, std::int64_t start, std::int64_t duration, Arg arg0 = {},
            Arg arg1 = {});

// Any thread: the start of a span, or 0 with tracing off.
inline std::int64_t SpanStart() {
    return On() ? Now() : 0;
}
// Any thread: a complete event from start to now.
inline void SpanEnd(const Site& site, std::int64_t start, Arg arg0 = {}, Arg arg1 = {}) {
    if (On())
        Record(site, start, Now() - start, arg0, arg1);
}
// Any thread: an instant event, or a counter's new value, now.
inline void Mark(const Site& site, Arg arg0 = {}, Arg arg1 = {}) {
    if (On())
        Record(site, Now(), 0, arg0, arg1);
}

// Any thread, tracing on: the calling thread gets its ring now rather than at its first event.
// Takes the trace's own mutex, so a thread calls it before it starts its work.
void AttachThread();
// Any thread: the name that the trace shows for a thread (its id) and where it sorts among the
// others; nothing with tracing off. Takes the trace's own mutex; not for a drawing path.
void NameThread(long threadId, const std::string& name, int sortIndex);

// What was recorded, thread by thread, in the order of each thread's events.
struct ThreadEvents {
    long threadId = 0;
    std::string name; // "thread ID" for a thread that was never named
    bool named = false;
    int sortIndex = 0;
    std::uint64_t dropped = 0; // this thread's events that were no longer kept
    std::vector<Event> events;
};
struct Snapshot {
    std::int64_t origin = 0;   // the time of Start: 0 on the trace's time axis
    std::uint64_t dropped = 0; // all events no longer kept, the threads' own drops included
    std::size_t eventsPerThread = 0;
    std::vector<ThreadEvents> threads;
};
// Any thread, tracing on: a copy of what is kept now; threads may go on recording meanwhile.
Snapshot Take();
// A thread's i-th event, of those handed over with it.
using EventAt = std::function<Event(std::size_t i)>;
// Any thread, tracing on: the threads that Take would give, in the same order, handed to each one
// at a time: a thread's name and drops (its events left empty), how many events it has and where
// to read them in order, valid during the call only. No more than one thread's events are held
// at once; those of a thread that has ended are read where they lie, with only their order held.
// totals gets Take's origin and cap before the first thread and its count of dropped events
// after the last; it holds no threads.
void TakeThreadByThread(Snapshot& totals,
                        const std::function<void(const ThreadEvents& thread, std::size_t count,
                                                 const EventAt& event)>& each);

// What one reader has already taken of each thread's events, so that it copies only what came
// since: for a view that follows the threads live, at the cost of the new events alone.
class Reader {
public:
    // Any one thread at a time, tracing on: the events recorded since the last call (all kept
    // ones at the first), thread by thread as Take gives them; a thread's events that were no
    // longer kept are counted in its dropped. A thread with nothing new comes (with no events)
    // only the first time, or when its name changed.
    Snapshot TakeNew();
    // The same thread: a thread the caller no longer keeps (it ended); should its id come again
    // with the same name, TakeNew tells it again.
    void Forget(long threadId);

private:
    std::map<const void*, std::uint64_t> m_taken; // per ring, how many of its events
    std::map<long, std::string> m_told;           // the name of each thread told of
};

} // namespace trace
