// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The RealtimeKit client against a stand-in service on a bus of the test's own: what it asks,
// clamped to the service's limit, and what it makes of a refusal, of silence and of no service.

#include "platform/shell/RealtimeKit.h"
#include "tests/dbus/PrivateBus.h"
#include "tests/dbus/StandInRealtimeKit.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>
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

} // namespace
