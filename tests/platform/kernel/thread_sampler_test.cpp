// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// How late a paced sleep's thread runs again, as the trace records it, against what the kernel
// counts of the thread's wait for a CPU; and the sampler's reading of a thread.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/ThreadSampler.h"
#include "platform/trace/Trace.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// The last CPU this process may use: the one both threads of a case share.
int SharedCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

// The calling thread on that CPU alone, at that nice value.
void Place(int cpu, int nice) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    setpriority(PRIO_PROCESS, 0, nice);
}

struct LateCase {
    const char* name;
    int busy;      // threads that compute without pause on the sleeper's CPU
    int sleepNice; // the sleeper's nice value; the busy thread's is 0
    bool late;     // the sleeper is made to wake late: a busy thread at a higher level
};

class WakeLateness : public ::testing::TestWithParam<LateCase> {
protected:
    void TearDown() override { trace::StopForTesting(); }
};

TEST_P(WakeLateness, IsTheWaitTheKernelCountsAfterEachSleep) {
    const LateCase& c = GetParam();
    constexpr int kSleeps = 40;
    constexpr DWORD kSleepMs = 5;
    trace::Start();
    const int cpu = SharedCpu();
    std::atomic<bool> busy{true};
    std::atomic<int> placed{0};
    std::vector<std::thread> burners;
    for (int i = 0; i < c.busy; ++i)
        burners.emplace_back([&] {
            Place(cpu, 0);
            ++placed;
            volatile unsigned long n = 0;
            while (busy.load(std::memory_order_relaxed))
                n = n + 1;
        });
    ASSERT_TRUE(WaitUntil([&] { return placed.load() == c.busy; }));
    long tid = 0;
    ThreadSample before, after;
    bool sampled = false;
    std::thread sleeper([&] {
        Place(cpu, c.sleepNice);
        tid = trace::CurrentThreadId();
        HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        SleepUnlessSignalled(never, kSleepMs); // the first wake-up on the CPU just moved to
        sampled = ThreadSampler::Sample(tid, before);
        for (int i = 0; i < kSleeps; ++i)
            SleepUnlessSignalled(never, kSleepMs);
        sampled = sampled && ThreadSampler::Sample(tid, after);
        CloseHandle(never);
    });
    sleeper.join();
    busy = false;
    for (std::thread& burner : burners)
        burner.join();
    ASSERT_TRUE(sampled);

    std::vector<double> lates;
    for (const trace::ThreadEvents& t : trace::Take().threads)
        if (t.threadId == tid)
            for (const trace::Event& e : t.events)
                if (e.site->role == trace::Role::Sleep)
                    lates.push_back(e.arg1.Real());
    ASSERT_EQ(lates.size(), std::size_t(kSleeps + 1)) << c.name;
    lates.erase(lates.begin());
    double sumUs = 0;
    for (const double late : lates) {
        EXPECT_GE(late, 0) << c.name;
        sumUs += late;
    }
    std::sort(lates.begin(), lates.end());
    const double medianUs = lates[lates.size() / 2];
    ASSERT_TRUE(after.waitCounted) << "no /proc/self/task/TID/schedstat";
    const double waitedUs = double(after.waitedNs - before.waitedNs) / 1000.0;
    // Ready again at the sleep's end, the thread waits on the run queue until the CPU is its:
    // the lateness holds that wait, plus for each sleep the timer's slack and the wake-up itself
    // (and, in a virtual machine, whatever time the host took the CPU away). Less than the
    // sleep itself: a lateness that counted the 5 ms asked for would be 200 ms over.
    EXPECT_GE(sumUs, 0.5 * waitedUs - 2000) << c.name << ": median " << medianUs << " us";
    EXPECT_LE(sumUs, waitedUs + kSleeps * 2000.0) << c.name << ": median " << medianUs << " us";
    if (c.late) { // the busy threads' slices come first, now and then before a wake-up runs
        EXPECT_GE(sumUs / kSleeps, 500) << c.name << ": waited " << waitedUs << " us";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WakeLateness,
    ::testing::Values(LateCase{"a CPU of its own", 0, 0, false},
                      LateCase{"one busy thread at the same level", 1, 0, false},
                      LateCase{"four busy threads at the same level", 4, 0, false},
                      LateCase{"four busy threads at a higher level", 4, 10, true},
                      LateCase{"four busy threads far higher", 4, 19, true}),
    [](const ::testing::TestParamInfo<LateCase>& shown) {
        std::string name;
        for (const char* p = shown.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

// What the sampler reads of a thread: its name as the system has it, its scheduling as set, and
// its CPU time and wait growing as it runs; a thread that is gone is no sample.
TEST(ThreadSampler, ReadsAThreadsNameSchedulingAndTimes) {
    std::atomic<long> tid{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "sampled (x) 1");
        setpriority(PRIO_PROCESS, 0, 7);
        tid = long(gettid());
        volatile unsigned long n = 0;
        while (!stop.load(std::memory_order_relaxed))
            n = n + 1;
    });
    ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
    ThreadSample first, later;
    ASSERT_TRUE(WaitUntil([&] {
        return ThreadSampler::Sample(tid, first) && first.name == "sampled (x) 1" &&
               first.nice == 7;
    }));
    EXPECT_EQ(first.policy, ThreadSample::Policy::Other);
    EXPECT_EQ(ThreadSampler::Describe(first), "nice 7");
    ASSERT_TRUE(WaitUntil([&] {
        return ThreadSampler::Sample(tid, later) && later.ranNs > first.ranNs + 5'000'000;
    }));
    EXPECT_GE(later.waitedNs, first.waitedNs);
    ThreadSampler sampler;
    sampler.Sample();
    const std::vector<ThreadSample> all = sampler.Sample(); // from the files kept open
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [&](const ThreadSample& s) { return s.threadId == tid; }));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const ThreadSample& s) { return s.threadId == getpid(); }));
    stop = true;
    const long gone = tid;
    worker.join();
    // The system lets go of an ended thread a moment after its join.
    ThreadSample none;
    EXPECT_TRUE(WaitUntil([&] { return !ThreadSampler::Sample(gone, none); }));
    EXPECT_GE(ThreadSampler::MachineCpus(), ThreadSampler::ProcessCpus());
}

// The sampler's own calls, from the files it keeps open: the threads asked for alone, a
// scheduling change at once, a new name within kNameEvery calls (a thread may name itself after
// it was first seen), and a thread that ended left out.
TEST(ThreadSampler, FollowsTheThreadsAskedForThroughItsKeptFiles) {
    std::atomic<long> tid{0};
    std::atomic<int> stage{0};
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "before");
        setpriority(PRIO_PROCESS, 0, 3);
        tid = long(gettid());
        while (stage.load() < 1)
            std::this_thread::yield();
        pthread_setname_np(pthread_self(), "after");
        sched_param param{};
        sched_setscheduler(0, SCHED_IDLE, &param);
        stage = 2;
        while (stage.load() < 3)
            std::this_thread::yield();
    });
    ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
    constexpr long kNoThread = 0x7ffffff0; // above any thread id the system gives
    const std::vector<long> asked{long(getpid()), tid.load(), kNoThread};
    ThreadSampler sampler;
    std::vector<ThreadSample> samples;
    sampler.Sample(asked, samples);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].threadId, getpid());
    EXPECT_EQ(samples[1].name, "before");
    EXPECT_EQ(samples[1].nice, 3);
    EXPECT_EQ(samples[1].policy, ThreadSample::Policy::Other);
    EXPECT_TRUE(samples[1].waitCounted);
    stage = 1;
    ASSERT_TRUE(WaitUntil([&] { return stage.load() == 2; }));
    sampler.Sample(asked, samples);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].policy, ThreadSample::Policy::Idle);
    for (unsigned call = 1; call < ThreadSampler::kNameEvery && samples[1].name != "after"; ++call)
        sampler.Sample(asked, samples);
    EXPECT_EQ(samples[1].name, "after");
    stage = 3;
    worker.join();
    EXPECT_TRUE(WaitUntil([&] {
        sampler.Sample(asked, samples);
        return samples.size() == 1;
    }));
}

} // namespace
