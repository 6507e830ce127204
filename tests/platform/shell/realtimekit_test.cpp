// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The RealtimeKit client against a stand-in service on a bus of the test's own: what it asks,
// clamped to the service's limit, and what it makes of a refusal, of silence, of no service and of
// a grant that comes after it stopped waiting.

#include "platform/kernel/PriorityLevel.h"
#include "platform/kernel/ThreadScheduling.h"
#include "platform/shell/RealtimeKit.h"
#include "platform/trace/Trace.h"
#include "tests/dbus/PrivateBus.h"
#include "tests/dbus/StandInRealtimeKit.h"
#include "tests/support/QtApp.h"
#include "tests/support/Scheduling.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Requests = std::vector<std::pair<qulonglong, int>>;
// A client that expects no answer waits this long once; where no bus or no service is there to
// answer, it learns so before.
constexpr std::chrono::milliseconds kShortTimeout{200};
// For a service that answers, even on a loaded machine: a call that waits this long has failed.
constexpr std::chrono::milliseconds kAnswerTimeout{20000};
// For a service that answers the reading of its limit and then falls silent: long enough for that
// answer on a loaded machine, waited out once by the call that gets no answer.
constexpr std::chrono::milliseconds kSilenceTimeout{5000};

// The requests the service has taken, once there are at least count of them (or after a generous
// deadline): a request whose caller stopped waiting may still be on its way.
Requests RequestsOnceThereAre(const StandInRealtimeKit& service, std::size_t count) {
    WaitUntil([&] { return service.Requests().size() >= count; }, Events::Leave);
    return service.Requests();
}

class RealtimeKitClient : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        if (!m_bus.Ok())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
    PrivateBus m_bus;
};

TEST_F(RealtimeKitClient, AsksForTheThreadAtTheNiceValueClampedToTheServicesLimit) {
    StandInRealtimeKit service(m_bus.Address(), -10);
    ASSERT_TRUE(service.Ok());
    RealtimeKit client(m_bus.Address(), kAnswerTimeout);
    // (asked, sent): below the limit the limit itself, else the value as asked.
    const std::vector<std::pair<int, int>> cases{{-15, -10}, {-10, -10}, {-5, -5}, {10, 10}};
    Requests want;
    for (const auto& [asked, sent] : cases) {
        EXPECT_TRUE(client.MakeThreadHighPriority(4242, asked)) << asked;
        want.emplace_back(4242, sent);
    }
    EXPECT_EQ(service.Requests(), want);
}

TEST_F(RealtimeKitClient, ARefusalIsFalseAndTheNextRequestIsAskedAgain) {
    StandInRealtimeKit service(m_bus.Address(), -15);
    ASSERT_TRUE(service.Ok());
    service.SetMode(StandInRealtimeKit::Mode::Refuse);
    RealtimeKit client(m_bus.Address(), kAnswerTimeout);
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    service.SetMode(StandInRealtimeKit::Mode::Grant);
    EXPECT_TRUE(client.MakeThreadHighPriority(7, -5));
    EXPECT_EQ(service.Requests(), (Requests{{7, -5}, {7, -5}}));
}

// A service that takes the request and never answers costs one timeout; during the quiet period
// that follows nothing more is sent to it.
TEST_F(RealtimeKitClient, AServiceThatDoesNotAnswerIsLeftAloneAfterOneTimeout) {
    StandInRealtimeKit service(m_bus.Address(), -15);
    ASSERT_TRUE(service.Ok());
    service.SetMode(StandInRealtimeKit::Mode::Silent);
    RealtimeKit client(m_bus.Address(), kSilenceTimeout);
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    service.SetMode(StandInRealtimeKit::Mode::Grant);
    EXPECT_FALSE(client.MakeThreadHighPriority(7, -5));
    EXPECT_EQ(RequestsOnceThereAre(service, 1), (Requests{{7, -5}}));
}

TEST_F(RealtimeKitClient, NoServiceOrNoBusIsFalse) {
    RealtimeKit noService(m_bus.Address(), kShortTimeout);
    EXPECT_FALSE(noService.MakeThreadHighPriority(7, -5));
    RealtimeKit noBus("unix:path=/nonexistent/skelvor-test-bus", kShortTimeout);
    EXPECT_FALSE(noBus.MakeThreadHighPriority(7, -5));
    // A service that comes up later is not asked before the quiet period is over.
    StandInRealtimeKit service(m_bus.Address(), -15);
    ASSERT_TRUE(service.Ok());
    EXPECT_FALSE(noService.MakeThreadHighPriority(7, -5));
    EXPECT_TRUE(service.Requests().empty());
}

// The raise service of the test below: its client.
RealtimeKit* g_client = nullptr;
bool RaiseThroughTheClient(long tid, int nice) {
    return g_client->MakeThreadHighPriority(tid, nice);
}

// The calling thread alone (capabilities are a thread's own) gives up CAP_SYS_NICE, as an ordinary
// user's thread is without it.
bool DropSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &header, data) == 0;
}

// The real service sets the thread's nice value when it grants, and it may grant only after the
// client stopped waiting (a loaded machine, or its authority, answers late). The levels are asked
// of a thread as the program asks them, by a thread the kernel refuses raises; the stand-in holds
// back its answer to the first, a raise, and grants it once they are all asked. The level asked
// last is the one the thread keeps, and the one held for it once the kernel or the grant made it.
// The grant needs CAP_SYS_NICE in the test's main thread.
TEST_F(RealtimeKitClient, ALateGrantGivesWayToTheLevelAskedSince) {
    if (!ThreadScheduling::MayLeaveIdle(-20))
        GTEST_SKIP() << "standing in for the service's grant needs CAP_SYS_NICE";
    struct Case {
        std::vector<int> levels; // the first is refused by the kernel and held by the stand-in
        std::vector<bool> applied;
        int nice; // the thread's in the end
        int held; // the level held for it in the end
    };
    const std::vector<Case> cases{
        // The grant is the level asked.
        {{THREAD_PRIORITY_HIGHEST}, {false}, -10, THREAD_PRIORITY_HIGHEST},
        // A level the kernel sets itself.
        {{THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_BELOW_NORMAL},
         {false, true},
         5,
         THREAD_PRIORITY_BELOW_NORMAL},
        // A second raise, while the client is quiet: the kernel makes it once the grant is in.
        {{THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_ABOVE_NORMAL},
         {false, false},
         -5,
         THREAD_PRIORITY_ABOVE_NORMAL},
    };
    ThreadScheduling::SetRaiseService(&RaiseThroughTheClient);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        StandInRealtimeKit service(m_bus.Address(), -15);
        ASSERT_TRUE(service.Ok());
        service.SetMode(StandInRealtimeKit::Mode::Silent);
        RealtimeKit client(m_bus.Address(), kSilenceTimeout);
        client.SetLateAnswer(&ThreadScheduling::ApplyLastAsked);
        g_client = &client;

        std::promise<long> started;
        std::promise<void> finish;
        std::thread target([&started, ended = finish.get_future()] {
            started.set_value(trace::CurrentThreadId());
            ended.wait();
        });
        const long tid = started.get_future().get();
        bool kernelRaises = false;
        std::vector<bool> applied;
        std::atomic<int> held{THREAD_PRIORITY_NORMAL};
        std::thread user([&] {
            if (!DropSysNice() || ThreadScheduling::MayLeaveIdle(-10)) {
                kernelRaises = true;
                return;
            }
            for (const int level : c.levels)
                applied.push_back(ThreadScheduling::Apply(pid_t(tid), level, 0, &held));
        });
        user.join();
        if (kernelRaises) {
            finish.set_value();
            target.join();
            GTEST_SKIP() << "the kernel itself makes the raises here";
        }
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(RequestsOnceThereAre(service, 1), (Requests{{qulonglong(tid), -10}}));
        service.GrantHeld();
        EXPECT_TRUE(
            WaitUntil([&] { return testing_support::NiceOf(tid) == c.nice; }, Events::Leave))
            << "nice " << testing_support::NiceOf(tid);
        EXPECT_TRUE(WaitUntil([&] { return held.load() == c.held; }, Events::Leave))
            << "held " << held.load();
        ThreadScheduling::Forget(pid_t(tid));
        finish.set_value();
        target.join();
    }
    ThreadScheduling::SetRaiseService(nullptr);
    g_client = nullptr;
}

} // namespace
