// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Kernel and runtime services the drawing threads rest on: events and waits, the suspended
// start, the end-of-thread hook, the tick counter and the runtime's generator.

#include "platform/kernel/CRuntime.h"
#include "platform/kernel/CWinThread.h"
#include "platform/kernel/CpuList.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/kernel/SharedMemory.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The scheduler's state of one of this process's threads ('R' running, 'S' sleeping, ...), or
// '?' once it is gone.
char ThreadState(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WAIT_TIMEOUT, 0x102u);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(Event, AnInfiniteWaitReturnsWhenAnotherThreadSetsIt) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread setter([event] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(event);
}

// A worker's wait on a manual-reset event, as a drawing thread sleeps between its steps: to its
// time, or until the event is set, at once when it was set before. The main thread's queue is
// opened so that the waiting thread counts as a worker.
TEST(Event, AWorkersTimedWaitEndsAtItsTimeOrWhenTheEventIsSet) {
    ASSERT_GE(OpenMainThreadQueue(), 0);
    struct Case {
        const char* what;
        DWORD timeoutMs;
        bool setBefore;
        bool setWhileWaiting;
        DWORD expected;
    };
    const Case cases[] = {
        {"runs out", 30, false, false, WAIT_TIMEOUT},
        {"set while waiting", 60000, false, true, WAIT_OBJECT_0},
        {"set while waiting, no limit", INFINITE, false, true, WAIT_OBJECT_0},
        {"set before", 60000, true, false, WAIT_OBJECT_0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE event = CreateEvent(nullptr, TRUE, c.setBefore, nullptr);
        std::atomic<long> tid{0};
        std::atomic<DWORD> result{WAIT_FAILED};
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread waiter([&] {
            tid = long(syscall(SYS_gettid));
            result = SleepUnlessSignalled(event, c.timeoutMs);
            done = true;
        });
        if (c.setWhileWaiting) {
            ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0 && ThreadState(tid) == 'S'; }));
            EXPECT_FALSE(done.load());
            SetEvent(event);
        }
        waiter.join();
        EXPECT_EQ(result.load(), c.expected);
        if (c.expected == WAIT_TIMEOUT) {
            EXPECT_GE(std::chrono::steady_clock::now() - start,
                      std::chrono::milliseconds(c.timeoutMs));
        }
        if (c.setBefore || c.setWhileWaiting) {
            // Setting it leaves it set; a reset makes the next wait sleep again.
            EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
            ResetEvent(event);
            std::thread poller([&] { result = WaitForSingleObject(event, 1); });
            poller.join();
            EXPECT_EQ(result.load(), WAIT_TIMEOUT);
        }
        CloseHandle(event);
    }
}

// Notes what happened on its own thread.
class HookThread : public CWinThread {
public:
    HookThread() { m_bAutoDelete = FALSE; }
    BOOL InitInstance() override {
        m_runner = std::this_thread::get_id();
        m_ran = true;
        return FALSE;
    }
    void Delete() override {
        m_deleteOnOwnThread = std::this_thread::get_id() == m_runner.load();
        m_handleOpenInDelete = WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
        CWinThread::Delete();
    }
    std::atomic<bool> m_ran{false};
    std::atomic<std::thread::id> m_runner{};
    std::atomic<bool> m_deleteOnOwnThread{false};
    std::atomic<bool> m_handleOpenInDelete{false};
};

TEST(WinThread, ASuspendedThreadRunsNothingUntilResumedAndEndsThroughDelete) {
    HookThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    EXPECT_NE(thread.ThreadId(), 0);
    // The system thread exists and comes to rest without running any of the object's code.
    WaitUntil([&] { return thread.m_ran.load() || ThreadState(thread.ThreadId()) == 'S'; },
              Events::Leave);
    EXPECT_EQ(ThreadState(thread.ThreadId()), 'S');
    EXPECT_FALSE(thread.m_ran.load());
    EXPECT_EQ(WaitForSingleObject(thread.m_hThread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(thread.ResumeThread(), 1u);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(thread.m_ran.load());
    EXPECT_TRUE(thread.m_deleteOnOwnThread.load());
    EXPECT_TRUE(thread.m_handleOpenInDelete.load());
    EXPECT_EQ(thread.ResumeThread(), 0u);
}

TEST(WinThread, AfxBeginThreadRunsAtOnceAndTheObjectGoesByItself) {
    static std::atomic<int> calls{0};
    static HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CWinThread* thread = AfxBeginThread(
        [](void* param) -> UINT {
            calls += param == nullptr;
            SetEvent(done);
            return 0;
        },
        nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(calls.load(), 1);
}

TEST(Timing, TickCountFollowsTheMonotonicClockInMillisecondsAndWraps) {
    const DWORD before = GetTickCount();
    const auto start = std::chrono::steady_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
    while (std::chrono::steady_clock::now() - start < 30ms)
        std::this_thread::yield();
    const DWORD after = GetTickCount();
    EXPECT_GE(DWORD(after - before), 30u);
    EXPECT_LT(DWORD(after - before), 30000u);
    // The low 32 bits of the clock's milliseconds.
    EXPECT_LE(DWORD(DWORD(ms) - before), 1000u);
}

TEST(Runtime, RandYieldsTheRuntimesSequenceFromZeroTo32767) {
    crt::srand(1);
    EXPECT_EQ(crt::rand(), 41);
    EXPECT_EQ(crt::rand(), 18467);
    EXPECT_EQ(crt::rand(), 6334);
    crt::srand(12345);
    for (int i = 0; i < 100000; ++i) {
        const int r = crt::rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, crt::kRandMax);
    }
    // Each thread starts as if seeded with 1.
    int first = -1;
    std::thread other([&] { first = crt::rand(); });
    other.join();
    EXPECT_EQ(first, 41);
}

struct CpuCase {
    const char* text;
    std::vector<int> cpus; // empty: refused
};

TEST(CpuList, ParsesListsAndRefusesTheRest) {
    const CpuCase cases[] = {
        {"0", {0}}, {"0-1", {0, 1}}, {"3,0-1,1", {0, 1, 3}},
        {"", {}},   {"a", {}},       {"1-0", {}},
        {"0,", {}}, {"-1", {}},      {"0-", {}},
        {"1 ", {}}, {"99999", {}},   {"1;2", {}},
    };
    for (const CpuCase& c : cases) {
        std::vector<int> cpus;
        std::string error;
        const bool ok = ParseCpuList(c.text, cpus, error);
        EXPECT_EQ(ok, !c.cpus.empty()) << c.text;
        if (ok)
            EXPECT_EQ(cpus, c.cpus) << c.text;
        else
            EXPECT_FALSE(error.empty()) << c.text;
    }
}
// Memory shared with other processes, as a display server's segment of a window's pixels is, is
// told from the process's own: its heap, its stack, a private mapping, and no address at all.
TEST(SharedMemoryTest, OnlyASharedMappingCounts) {
    constexpr std::size_t kSize = 1 << 16;
    void* shared =
        ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    void* own = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    ASSERT_NE(own, MAP_FAILED);
    const std::vector<int> heap(1000);
    const int stack = 0;
    EXPECT_TRUE(IsSharedMemory(shared));
    EXPECT_TRUE(IsSharedMemory(static_cast<char*>(shared) + kSize - 1));
    EXPECT_FALSE(IsSharedMemory(own));
    EXPECT_FALSE(IsSharedMemory(heap.data()));
    EXPECT_FALSE(IsSharedMemory(&stack));
    EXPECT_FALSE(IsSharedMemory(nullptr));
    ::munmap(shared, kSize);
    ::munmap(own, kSize);
}

} // namespace
