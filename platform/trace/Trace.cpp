// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/trace/Trace.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace trace {

namespace detail {
std::atomic<bool> g_on{false};
}

Arg::Arg(double value) : m_bits(std::bit_cast<std::uint64_t>(value)) {}

Arg Arg::FromBits(std::uint64_t bits) {
    Arg arg;
    arg.m_bits = bits;
    return arg;
}

double Arg::Real() const {
    return std::bit_cast<double>(m_bits);
}

namespace {

constexpr std::size_t kWords = 5; // site, start, duration, arg0, arg1

// One thread's events: a ring that only its thread writes and any thread may copy, in the manner
// of a sequence lock. The writer counts an event as begun, then stores its words (each a release
// store), then counts it as written. A reader copies the written events (each word an acquire
// load), then reads the count begun: any slot that may have been overwritten while it was copied
// lies below that count less the capacity, and is left out.
class Ring {
public:
    Ring(long threadId, std::size_t capacity)
        : m_threadId(threadId), m_capacity(std::bit_ceil(std::max<std::size_t>(capacity, 1))),
          // calloc hands out zero pages that the system backs only once they are written.
          m_words(static_cast<std::uint64_t*>(std::calloc(m_capacity * kWords, 8))) {
        if (!m_words)
            throw std::bad_alloc();
    }
    ~Ring() { std::free(m_words); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // The owning thread.
    void Push(const Site& site, std::int64_t start, std::int64_t duration, Arg a0, Arg a1) {
        const std::uint64_t i = m_next++;
        std::uint64_t* slot = m_words + (i & (m_capacity - 1)) * kWords;
        m_begun.store(i + 1, std::memory_order_relaxed);
        Store(slot[0], std::uint64_t(reinterpret_cast<std::uintptr_t>(&site)));
        Store(slot[1], std::uint64_t(start));
        Store(slot[2], std::uint64_t(duration));
        Store(slot[3], a0.Bits());
        Store(slot[4], a1.Bits());
        m_written.store(i + 1, std::memory_order_release);
    }

    // Any thread: the events kept from the from-th on, before the to-th, oldest first; dropped
    // gets how many of those from the from-th on were no longer kept. Returns the count written
    // when copied (at most to).
    std::uint64_t CopyTo(std::vector<Event>& events, std::uint64_t& dropped, std::uint64_t from = 0,
                         std::uint64_t to = UINT64_MAX) const {
        const std::uint64_t end = std::min(to, m_written.load(std::memory_order_acquire));
        const std::uint64_t begin = std::max(from, end > m_capacity ? end - m_capacity : 0);
        if (begin >= end) {
            dropped = 0;
            return std::max(from, end);
        }
        // Straight into events, with no copy between: at its cap a ring holds over a megabyte.
        const std::size_t at = events.size();
        events.reserve(at + std::size_t(end - begin));
        for (std::uint64_t i = begin; i < end; ++i)
            events.push_back(At(i));
        // A slot copied while its next event was being written shows in the count begun.
        const std::uint64_t begun = m_begun.load(std::memory_order_relaxed);
        const std::uint64_t sound = begun > m_capacity ? begun - m_capacity : 0;
        const std::uint64_t first = std::max(begin, std::min(sound, end));
        dropped = first - from;
        events.erase(events.begin() + std::ptrdiff_t(at),
                     events.begin() + std::ptrdiff_t(at + (first - begin)));
        return end;
    }

    std::uint64_t Written() const { return m_written.load(std::memory_order_acquire); }
    // Any thread: the i-th event, one of those kept. Sound once the ring's thread has ended
    // (nothing writes it any more); while it runs, only as CopyTo checks it afterwards.
    Event At(std::uint64_t i) const {
        const std::uint64_t* slot = m_words + (i & (m_capacity - 1)) * kWords;
        Event e;
        e.site = reinterpret_cast<const Site*>(std::uintptr_t(Load(slot[0])));
        e.start = std::int64_t(Load(slot[1]));
        e.duration = std::int64_t(Load(slot[2]));
        e.arg0 = Arg::FromBits(Load(slot[3]));
        e.arg1 = Arg::FromBits(Load(slot[4]));
        return e;
    }

    // Any thread: how many events a copy up to the end-th holds at most.
    std::size_t KeptBefore(std::uint64_t end) const {
        return std::size_t(std::min<std::uint64_t>(end, m_capacity));
    }

    const long m_threadId;
    std::atomic<bool> m_ended{false};

private:
    // Release and acquire: a reader that sees a word of an event has seen that event begun.
    // (On x86 both are plain moves.)
    static void Store(std::uint64_t& word, std::uint64_t value) {
        std::atomic_ref<std::uint64_t>(word).store(value, std::memory_order_release);
    }
    static std::uint64_t Load(const std::uint64_t& word) {
        return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(word))
            .load(std::memory_order_acquire);
    }

    const std::size_t m_capacity; // a power of two
    std::uint64_t* const m_words;
    std::uint64_t m_next = 0;                // the owning thread only
    std::atomic<std::uint64_t> m_begun{0};   // events whose writing has begun
    std::atomic<std::uint64_t> m_written{0}; // events written in full
};

struct ThreadName {
    std::string name;
    int sortIndex = 0;
};

// Everything but the rings' contents, under its mutex. Never destroyed: threads may still
// record while the process exits.
struct Registry {
    std::mutex mutex;
    // Oldest first. Shared with the thread that writes each one, which may still be ending (its
    // thread-local destructor marks the ring ended) when the registry lets go of the ring.
    std::vector<std::shared_ptr<Ring>> rings;
    std::map<long, ThreadName> names;
    std::uint64_t evicted = 0; // events of rings given up to stay within threadsKept
    Options options;
    std::int64_t origin = 0;
};

Registry& TheRegistry() {
    static Registry* const registry = new Registry;
    return *registry;
}

// Which Start a thread's ring belongs to; a ring of an earlier one is gone.
std::atomic<std::uint64_t> g_generation{0};

// The calling thread's ring. Its destructor runs as the thread ends and lets the ring be given
// up once the trace grows past its thread limit.
struct LocalRing {
    Ring* ring = nullptr; // what owner holds, for the recording path
    std::shared_ptr<Ring> owner;
    std::uint64_t generation = 0;
    long threadId = 0;
    ~LocalRing() {
        if (ring)
            ring->m_ended.store(true, std::memory_order_release);
    }
};
thread_local LocalRing t_local;

} // namespace

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long CurrentThreadId() {
    if (t_local.threadId == 0)
        t_local.threadId = long(syscall(SYS_gettid));
    return t_local.threadId;
}

void Start(const Options& options) {
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        r.options = options;
        r.origin = Now();
    }
    detail::g_on.store(true, std::memory_order_release);
}

void StopForTesting() {
    detail::g_on.store(false, std::memory_order_release);
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    r.rings.clear();
    r.names.clear();
    r.evicted = 0;
}

void AttachThread() {
    LocalRing& local = t_local;
    const std::uint64_t generation = g_generation.load(std::memory_order_acquire);
    if (local.ring && local.generation == generation)
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Past the limit the oldest ended thread's events go; live threads keep theirs.
    while (r.rings.size() >= r.options.threadsKept) {
        const auto ended = std::find_if(r.rings.begin(), r.rings.end(), [](const auto& ring) {
            return ring->m_ended.load(std::memory_order_acquire);
        });
        if (ended == r.rings.end())
            break;
        r.evicted += (*ended)->Written();
        r.rings.erase(ended);
    }
    auto ring = std::make_shared<Ring>(CurrentThreadId(), r.options.eventsPerThread);
    local.ring = ring.get();
    local.owner = ring;
    local.generation = generation;
    r.rings.push_back(std::move(ring));
}

void Record(const Site& site, std::int64_t start, std::int64_t duration, Arg arg0, Arg arg1) {
    LocalRing& local = t_local;
    if (!local.ring || local.generation != g_generation.load(std::memory_order_relaxed))
        AttachThread();
    local.ring->Push(site, start, duration, arg0, arg1);
}

void NameThread(long threadId, const std::string& name, int sortIndex) {
    if (!On())
        return;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.names[threadId] = {name, sortIndex};
}

namespace {

// Sorts events by their start, those that start together in the order they came, in place: a
// thread's events come nearly in order (a span is recorded at its end, after the spans within
// it), and std::stable_sort would take a buffer as large as the thread's copy for them.
template <class T, class StartOf> void SortByStart(std::vector<T>& events, StartOf startOf) {
    const auto earlier = [&](std::int64_t start, const T& e) { return start < startOf(e); };
    for (auto e = events.begin(); e != events.end(); ++e)
        if (e != events.begin() && startOf(*e) < startOf(*std::prev(e)))
            std::rotate(std::upper_bound(events.begin(), e, startOf(*e), earlier), e, std::next(e));
}

// The thread an event belongs on where it is not the one that recorded it (a priority set from
// there names the thread it was set for), or 0.
long OtherThreadOf(const Event& e) {
    if (e.site->kind0 == ArgKind::Thread)
        return long(e.arg0.Int());
    if (e.site->kind1 == ArgKind::Thread)
        return long(e.arg1.Int());
    return 0;
}

// Only what the registry holds is copied under its mutex: the rings' contents, at their caps
// some tens of megabytes, are copied without it, so that a thread that starts or is named
// meanwhile (the main thread names each drawing thread it starts) does not wait. snapshot gets
// its origin, the events evicted (where evicted) and the cap of a thread's events.
void HoldRegistry(std::vector<std::shared_ptr<Ring>>& rings, std::map<long, ThreadName>& names,
                  Snapshot& snapshot, bool evicted) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    rings = r.rings;
    names = r.names;
    snapshot.origin = r.origin;
    snapshot.dropped = evicted ? r.evicted : 0;
    snapshot.eventsPerThread = std::bit_ceil(std::max<std::size_t>(r.options.eventsPerThread, 1));
}

// A thread's events in order of their starts, and its name.
void Finish(ThreadEvents& t, const std::map<long, ThreadName>& names) {
    SortByStart(t.events, [](const Event& e) { return e.start; });
    if (const auto name = names.find(t.threadId); name != names.end()) {
        t.name = name->second.name;
        t.named = true;
        t.sortIndex = name->second.sortIndex;
    } else {
        t.name = "thread " + std::to_string(t.threadId);
    }
}

// What Take and Reader::TakeNew copy: each ring's events from taken[ring] on (all kept ones where
// taken is null), moving taken on; a thread with no new event only where told does not yet
// hold its name (every named thread where told is null).
Snapshot Copy(std::map<const void*, std::uint64_t>* taken, std::map<long, std::string>* told) {
    std::vector<std::shared_ptr<Ring>> rings;
    std::map<long, ThreadName> names;
    Snapshot snapshot;
    HoldRegistry(rings, names, snapshot, !taken);
    std::map<long, ThreadEvents> threads;
    const auto threadOf = [&](long id) -> ThreadEvents& {
        ThreadEvents& t = threads[id];
        t.threadId = id;
        return t;
    };
    std::map<const void*, std::uint64_t> kept;
    for (const auto& ring : rings) {
        std::vector<Event> events;
        std::uint64_t dropped = 0;
        if (taken) {
            const auto at = taken->find(ring.get());
            kept[ring.get()] = ring->CopyTo(events, dropped, at == taken->end() ? 0 : at->second);
        } else {
            ring->CopyTo(events, dropped);
        }
        ThreadEvents& own = threadOf(ring->m_threadId);
        own.dropped += dropped;
        snapshot.dropped += dropped;
        if (own.events.empty() && std::none_of(events.begin(), events.end(), OtherThreadOf)) {
            own.events = std::move(events); // a drawing thread's ring: no second copy
            continue;
        }
        for (const Event& e : events) {
            const long other = OtherThreadOf(e);
            (other ? threadOf(other) : own).events.push_back(e);
        }
    }
    if (taken)
        *taken = std::move(kept); // rings given up are forgotten with them
    for (const auto& [id, name] : names) {
        const auto known = told ? told->find(id) : std::map<long, std::string>::iterator{};
        if (!told || known == told->end() || known->second != name.name)
            threadOf(id);
    }
    for (auto& [id, t] : threads) {
        Finish(t, names);
        if (told && t.named)
            (*told)[id] = t.name;
        snapshot.threads.push_back(std::move(t));
    }
    return snapshot;
}

} // namespace

Snapshot Take() {
    return Copy(nullptr, nullptr);
}

void TakeThreadByThread(Snapshot& totals,
                        const std::function<void(const ThreadEvents& thread, std::size_t count,
                                                 const EventAt& event)>& each) {
    std::vector<std::shared_ptr<Ring>> rings;
    std::map<long, ThreadName> names;
    totals.threads.clear();
    HoldRegistry(rings, names, totals, true);
    // First the few events that a thread recorded about another, from every ring, one ring's
    // copy at a time; where each ring stood then is where its thread's copy below ends, so that
    // every thread is taken as of that moment. Each goes in where Take puts it: among the
    // events of the ring it came from, in the rings' order.
    std::map<long, std::vector<std::pair<std::size_t, Event>>> about; // by thread, from ring
    std::vector<std::uint64_t> ends;
    std::set<long> ids;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const Ring& ring = *rings[i];
        const auto look = [&](const Event& e) {
            if (const long other = OtherThreadOf(e); other && other != ring.m_threadId)
                about[other].emplace_back(i, e);
        };
        if (ring.m_ended.load(std::memory_order_acquire)) {
            // Read where they lie, as below.
            const std::uint64_t end = ring.Written();
            for (std::uint64_t k = end - ring.KeptBefore(end); k < end; ++k)
                look(ring.At(k));
            ends.push_back(end);
        } else {
            std::vector<Event> events;
            std::uint64_t dropped = 0;
            ends.push_back(ring.CopyTo(events, dropped));
            std::for_each(events.begin(), events.end(), look);
        }
        ids.insert(ring.m_threadId);
    }
    for (const auto& [id, name] : names)
        ids.insert(id);
    for (const auto& [id, events] : about)
        ids.insert(id);
    const std::vector<std::pair<std::size_t, Event>> none;
    for (const long id : ids) {
        const auto mine = about.find(id);
        const auto& others = mine == about.end() ? none : mine->second;
        ThreadEvents t;
        t.threadId = id;
        const auto ofThread = [id](const auto& ring) { return ring->m_threadId == id; };
        const auto found = std::find_if(rings.begin(), rings.end(), ofThread);
        if (found != rings.end() && std::count_if(found, rings.end(), ofThread) == 1 &&
            (*found)->m_ended.load(std::memory_order_acquire)) {
            const std::size_t i = std::size_t(found - rings.begin());
            // Its thread has ended: its events stay where they lie, and only their order is
            // held, 4 bytes an event where a copy takes 40. Below n, the ring's from first
            // on; from n, the others' events about it.
            const Ring& ring = *rings[i];
            const std::uint64_t first = ends[i] - ring.KeptBefore(ends[i]);
            const std::uint32_t n = std::uint32_t(ends[i] - first);
            std::vector<std::uint32_t> order;
            order.reserve(n + others.size());
            for (std::size_t k = 0; k < others.size() && others[k].first < i; ++k)
                order.push_back(n + std::uint32_t(k));
            for (std::uint32_t k = 0; k < n; ++k) {
                const long other = OtherThreadOf(ring.At(first + k));
                if (!other || other == id)
                    order.push_back(k);
            }
            for (std::size_t k = 0; k < others.size(); ++k)
                if (others[k].first > i)
                    order.push_back(n + std::uint32_t(k));
            const auto event = [&](std::uint32_t k) {
                return k < n ? ring.At(first + k) : others[k - n].second;
            };
            SortByStart(order, [&](std::uint32_t k) { return event(k).start; });
            t.dropped = first;
            totals.dropped += first;
            Finish(t, names);
            each(t, order.size(), [&](std::size_t j) { return event(order[j]); });
            continue;
        }
        std::size_t count = others.size();
        for (std::size_t i = 0; i < rings.size(); ++i)
            if (rings[i]->m_threadId == id)
                count += rings[i]->KeptBefore(ends[i]);
        t.events.reserve(count); // at once: a thread's copy grows no further
        auto next = others.begin();
        for (std::size_t i = 0; i < rings.size(); ++i) {
            for (; next != others.end() && next->first == i; ++next)
                t.events.push_back(next->second);
            if (rings[i]->m_threadId != id)
                continue;
            const std::size_t at = t.events.size();
            std::uint64_t dropped = 0;
            rings[i]->CopyTo(t.events, dropped, 0, ends[i]);
            t.dropped += dropped;
            totals.dropped += dropped;
            // Those about another thread are on that thread's.
            t.events.erase(std::remove_if(t.events.begin() + std::ptrdiff_t(at), t.events.end(),
                                          [id](const Event& e) {
                                              const long other = OtherThreadOf(e);
                                              return other && other != id;
                                          }),
                           t.events.end());
        }
        if (mine != about.end())
            about.erase(mine);
        Finish(t, names);
        each(t, t.events.size(), [&t](std::size_t j) { return t.events[j]; });
    }
}

Snapshot Reader::TakeNew() {
    return Copy(&m_taken, &m_told);
}

void Reader::Forget(long threadId) {
    m_told.erase(threadId);
}

} // namespace trace
