// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The seven priority levels as they act in each of four set-ups, named by SKELVOR_PRIORITY_SETUP
// and made by run_as_user.sh: "root" (CAP_SYS_NICE), "limit" (an ordinary user whose RLIMIT_NICE
// hard limit allows nice -15, as a limits.conf entry gives), "rtkit" (an ordinary user with
// RLIMIT_NICE 0 and a RealtimeKit service whose MinNiceLevel is -12) and "none" (an ordinary user
// with RLIMIT_NICE 0 and no service). Each set-up's column of the table is what the README says.

#include "platform/kernel/CWinThread.h"
#include "platform/kernel/ThreadScheduling.h"
#include "platform/shell/RealtimeKit.h"
#include "platform/trace/Trace.h"
#include "tests/support/ProbeThread.h"
#include "tests/support/Scheduling.h"
#include "tests/support/ThreadFixture.h"
#include "tests/support/WaitUntil.h"
#include "threads/CRunnerThread.h"
#include "view/ThreadStats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

enum Rights { kRoot, kLimit, kRealtimeKit, kNone, kSetups };

Rights CurrentSetup() {
    const char* name = std::getenv("SKELVOR_PRIORITY_SETUP");
    const std::string setup = name ? name : "";
    if (setup == "limit")
        return kLimit;
    if (setup == "rtkit")
        return kRealtimeKit;
    if (setup == "none")
        return kNone;
    return kRoot;
}

constexpr Scheduling Nice(int nice) {
    return {SCHED_OTHER, nice};
}
constexpr Scheduling kIdleClass{SCHED_IDLE, 0};

// What SetThreadPriority answers and the scheduling the thread then has.
struct Outcome {
    bool applied;
    Scheduling scheduling;
};
constexpr Outcome Applied(Scheduling s) {
    return {true, s};
}
constexpr Outcome kRefused{false, Nice(0)};

struct Row {
    int level;
    Outcome outcome[kSetups];
};

// For a process at nice 0: root, limit, rtkit, none.
const std::vector<Row> kLevels{
    {THREAD_PRIORITY_TIME_CRITICAL,
     {Applied(Nice(-15)), Applied(Nice(-15)), Applied(Nice(-12)), kRefused}},
    {THREAD_PRIORITY_HIGHEST,
     {Applied(Nice(-10)), Applied(Nice(-10)), Applied(Nice(-10)), kRefused}},
    {THREAD_PRIORITY_ABOVE_NORMAL,
     {Applied(Nice(-5)), Applied(Nice(-5)), Applied(Nice(-5)), kRefused}},
    {THREAD_PRIORITY_NORMAL,
     {Applied(Nice(0)), Applied(Nice(0)), Applied(Nice(0)), Applied(Nice(0))}},
    {THREAD_PRIORITY_BELOW_NORMAL,
     {Applied(Nice(5)), Applied(Nice(5)), Applied(Nice(5)), Applied(Nice(5))}},
    {THREAD_PRIORITY_LOWEST,
     {Applied(Nice(10)), Applied(Nice(10)), Applied(Nice(10)), Applied(Nice(10))}},
    {THREAD_PRIORITY_IDLE,
     {Applied(kIdleClass), Applied(kIdleClass), Applied(Nice(19)), Applied(Nice(19))}},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << "level " << row.level;
}

// Why this process is not the set-up that SKELVOR_PRIORITY_SETUP names, or empty.
std::string Mismatch(Rights setup) {
    if ((setup == kRoot) != (geteuid() == 0))
        return "the set-up named in SKELVOR_PRIORITY_SETUP is not this process's";
    if (NiceOf(trace::CurrentThreadId()) != 0)
        return "the table is for a process at nice 0";
    return {};
}

class PrioritySetup : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        if (const std::string why = Mismatch(m_setup); !why.empty())
            GTEST_SKIP() << why;
    }
    const Rights m_setup = CurrentSetup();
};

// Counts the drawing steps of each kind, as the trace holds them.
class StepCounter {
public:
    int Runner() const { return Count(true); }
    int Globe() const { return Count(false); }

private:
    static int Count(bool runner) {
        int steps = 0;
        for (const trace::ThreadEvents& t : trace::Take().threads)
            if (runner ? t.name == "runner" : t.name.rfind("globe ", 0) == 0)
                for (const trace::Event& e : t.events)
                    steps += e.site->role == trace::Role::LockHold;
        return steps;
    }
};

// The same with a play field view, its steps counted.
class ViewSetup : public ViewFixture {
protected:
    void SetUp() override {
        if (const std::string why = Mismatch(m_setup); !why.empty())
            GTEST_SKIP() << why;
        ViewFixture::SetUp();
        trace::Start();
    }
    void TearDown() override {
        ViewFixture::TearDown();
        trace::StopForTesting();
    }
    const Rights m_setup = CurrentSetup();
    StepCounter m_steps;
};

class Levels : public PrioritySetup, public ::testing::WithParamInterface<Row> {};

TEST_P(Levels, AreAppliedOrRefusedBeforeTheThreadRuns) {
    const Outcome want = GetParam().outcome[m_setup];
    ProbeThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    const BOOL set = thread.SetThreadPriority(GetParam().level);
    thread.ResumeThread();
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(bool(set), want.applied);
    EXPECT_EQ(thread.m_seen, want.scheduling);
    EXPECT_EQ(thread.GetThreadPriority(), want.applied ? GetParam().level : THREAD_PRIORITY_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Table, Levels, ::testing::ValuesIn(kLevels));

// Puts itself in the idle class, as another program could, and waits to be let go.
class IdleThread : public CWinThread {
public:
    IdleThread() { m_bAutoDelete = FALSE; }
    BOOL InitInstance() override {
        sched_param none{};
        sched_setscheduler(0, SCHED_IDLE, &none);
        m_idle = true;
        while (!m_done)
            Sleep(1);
        return FALSE;
    }
    std::atomic<bool> m_idle{false};
    std::atomic<bool> m_done{false};
};

// A thread in the idle class is raised out of it wherever a raise is possible at all.
TEST_F(PrioritySetup, AThreadInTheIdleClassIsRaisedOutOfItWhereARaiseIsPossible) {
    IdleThread thread;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(WaitUntil([&] { return thread.m_idle.load(); }));
    const long tid = thread.ThreadId();
    ASSERT_EQ(PolicyOf(tid), SCHED_IDLE);
    const BOOL raised = thread.SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    const Scheduling seen = SchedulingOf(tid);
    thread.m_done = true;
    WaitForSingleObject(thread.m_hThread, INFINITE);
    if (m_setup == kNone) {
        EXPECT_FALSE(raised);
        EXPECT_EQ(seen, kIdleClass);
    } else {
        EXPECT_TRUE(raised);
        EXPECT_EQ(seen, Nice(-5));
    }
}

// A drawing thread that stays in its step until the stop request, then notes the scheduling of
// its last step once it is the one wanted (or after a generous deadline).
class LastStepThread : public CGDIThread {
public:
    LastStepThread(PlayField* view, Scheduling want) : CGDIThread(view, nullptr), m_want(want) {}
    void Step() override {
        m_stepping = true;
        WaitForSingleObject(m_hKillEvent, INFINITE);
        Scheduling seen{};
        WaitUntil(
            [&] {
                seen = SchedulingOf(trace::CurrentThreadId());
                return seen == m_want;
            },
            Events::Leave);
        *s_lastStep = seen;
    }
    const Scheduling m_want;
    std::atomic<bool> m_stepping{false};
    static inline std::atomic<Scheduling>* s_lastStep = nullptr;
};

class StopRaise : public ViewSetup, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        if (m_setup == kNone)
            GTEST_SKIP() << "without the right to raise, the stop leaves the level as it is";
        ViewSetup::SetUp();
    }
};

TEST_P(StopRaise, TheLastStepRunsAboveNormal) {
    std::atomic<Scheduling> lastStep{Scheduling{-1, -100}};
    LastStepThread::s_lastStep = &lastStep;
    TestView& view = MakeView(100, 100);
    auto* thread = new LastStepThread(&view, Nice(-5));
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    view.Hook().AddThread(thread);
    thread->SetThreadPriority(GetParam());
    thread->ResumeThread();
    ASSERT_TRUE(WaitUntil([&] { return thread->m_stepping.load(); }));
    view.StopAllThreads();
    EXPECT_EQ(lastStep.load(), Nice(-5));
}

INSTANTIATE_TEST_SUITE_P(From, StopRaise,
                         ::testing::Values(THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST,
                                           THREAD_PRIORITY_TIME_CRITICAL));

using Game = ViewSetup;

// The levels the kernel refuses change nothing else: a game with the runner at the highest level
// and the globes at the lowest runs and ends as always.
TEST_F(Game, RunsAndEndsWithTheRunnerAtTimeCriticalAndTheGlobesIdle) {
    BoxRecorder boxes;
    TestView& view = MakeView(200, 200);
    view.m_counting = false;
    view.Hook().SetRunnerPriority(THREAD_PRIORITY_TIME_CRITICAL);
    view.Hook().SetGlobePriority(THREAD_PRIORITY_IDLE);
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    ASSERT_TRUE(view.IsRunning());
    view.Hook().SetDirection(0, 0); // the runner stands still: no collision
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    ASSERT_EQ(view.Hook().Threads().GetCount(), 2);
    ASSERT_TRUE(WaitUntil([&] { return m_steps.Runner() > 3 && m_steps.Globe() > 3; }));
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    EXPECT_FALSE(view.IsRunning());
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u); // the game-over box and nothing else
    // The summary gives the level the runner played at, and says where it was refused.
    const std::string table = ThreadStats::Text(trace::Take());
    const std::string level = kLevels.front().outcome[m_setup].applied
                                  ? "THREAD_PRIORITY_TIME_CRITICAL "
                                  : "THREAD_PRIORITY_TIME_CRITICAL (refused: NORMAL) ";
    const std::size_t runner = table.find("\nrunner ");
    ASSERT_NE(runner, std::string::npos) << table;
    const std::string line = table.substr(runner + 1, table.find('\n', runner + 1) - runner - 1);
    EXPECT_NE(line.find("  " + level), std::string::npos) << table;
}

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Every core busy inside this process: a runner at the idle level still stops, and the time it
// took is printed for the set-ups to be compared (bench/game_bench measures it over many games).
TEST_F(Game, AnIdleRunnerStopsUnderLoad) {
    BoxRecorder boxes;
    TestView& view = MakeView(200, 200);
    view.m_counting = false;
    view.Hook().SetRunnerPriority(THREAD_PRIORITY_IDLE);
    std::atomic<bool> busy{true};
    std::vector<std::thread> burners;
    for (int i = 0; i < 2 * Cores(); ++i)
        burners.emplace_back([&] {
            volatile unsigned long n = 0;
            while (busy.load(std::memory_order_relaxed))
                n = n + 1;
        });
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    view.Hook().SetDirection(0, 0);
    const bool stepped = WaitUntil([&] { return m_steps.Runner() > 0; });
    const auto start = std::chrono::steady_clock::now();
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    busy = false;
    for (auto& t : burners)
        t.join();
    EXPECT_TRUE(stepped);
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    std::printf("stop of an idle runner with %zu busy threads: %.1f ms\n", burners.size(), ms);
    RecordProperty("stop_ms", std::to_string(ms));
}

// RealtimeKit on the system bus, waited for as long as an answer may take here. The program waits
// RealtimeKit::kTimeout and follows a later answer (realtimekit_test shows how with a service that
// answers late); rtkit-daemon asks polkit first, which on a loaded machine answers later than the
// program waits, and then the levels in the table would be those of a set-up without a service.
bool RaiseOnTheSystemBusWaitingLonger(long tid, int nice) {
    static RealtimeKit s_client({}, std::chrono::seconds(20));
    return s_client.MakeThreadHighPriority(tid, nice);
}

// What the program does at start-up: RLIMIT_NICE's soft limit raised to its hard limit, and
// RealtimeKit on the system bus for the raises the kernel refuses (but for its wait, above).
class StartUp : public ::testing::Environment {
public:
    void SetUp() override {
        ThreadScheduling::RaiseNiceLimit();
        ThreadScheduling::SetRaiseService(&RaiseOnTheSystemBusWaitingLonger);
    }
};
const auto* const g_startUp = ::testing::AddGlobalTestEnvironment(new StartUp);

} // namespace
